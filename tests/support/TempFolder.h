#pragma once
// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes: tests write real files without clashing with
// each other or with an earlier run.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rkt2::test {

class TTempFolder {
  public:
    // The folder is named rkt2_<tag>_XXXXXX, so a left-over one tells which
    // tests made it. Throws if it cannot be made: gtest reports the test as
    // failed with the message.
    explicit TTempFolder(const char* tag)
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("rkt2_" + std::string(tag) + "_XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp(" + pattern + ") failed: " + std::strerror(errno));
        path_ = pattern;
    }
    ~TTempFolder()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        // A test may have left the folder read-only; it must still go.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // The folder, without a trailing '/'.
    const std::string& Path() const { return path_; }
    // The folder with a trailing '/', as the game forms its folder names.
    std::string Dir() const { return path_ + "/"; }
    // A name inside the folder.
    std::string operator/(std::string_view name) const { return Dir().append(name); }

  private:
    std::string path_;
};

} // namespace rkt2::test
