// Whole-file reads and atomic writes. Every reader of untrusted files (pictures,
// samples, court definitions, replays, settings) comes through
// ReadRegularFile, so the checks a hostile file meets — a pipe, a folder, a
// size beyond reason, a file growing while it is read — are made in one place.

#include "FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "DirTravel.h"

namespace rkt2 {

void TUniqueFd::reset(int fd)
{
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

bool TUniqueFd::close()
{
    const int fd = release();
    return fd < 0 || ::close(fd) == 0;
}

namespace {

// A file of unknown size (the file system says 0) is read in steps of this.
constexpr size_t kReadStep = 64 * 1024;

// read(), again when a signal interrupts it.
ssize_t ReadSome(int fd, void* to, size_t size)
{
    for (;;) {
        const ssize_t n = read(fd, to, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

template <class Bytes> TReadResult Failed(TReadResult r, Bytes& out)
{
    r.Refusal = TReadRefusal::ReadError;
    r.Errno = errno;
    out.clear();
    return r;
}

template <class Bytes> TReadResult ReadInto(const std::string& path, size_t bound, Bytes& out, TOverBound over)
{
    out.clear();
    TReadResult r;
    TUniqueFd f{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (!f.valid()) {
        r.Refusal = TReadRefusal::CannotOpen;
        r.Errno = errno;
        return r;
    }
    struct stat st {};
    if (fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        r.Refusal = TReadRefusal::NotRegular;
        return r;
    }
    r.FileSize = uint64_t(std::max<off_t>(st.st_size, 0));
    if (r.FileSize > bound && over == TOverBound::Refuse) {
        r.Refusal = TReadRefusal::TooLarge;
        return r;
    }
    // The size is only a hint: the file may change while it is read, so the
    // buffer grows as needed and never past the bound.
    out.resize(size_t(std::min<uint64_t>(r.FileSize, bound)));
    size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            if (got >= bound)
                break;
            // Most files hold just what their size said: one byte more is
            // looked for before the buffer grows (and is copied).
            uint8_t more = 0;
            const ssize_t n = ReadSome(f.get(), &more, 1);
            if (n <= 0) {
                if (n < 0)
                    return Failed(r, out);
                break;
            }
            out.resize(std::min(bound, got + std::max(kReadStep, got / 2)));
            out[got++] = static_cast<typename Bytes::value_type>(more);
            continue;
        }
        const ssize_t n = ReadSome(f.get(), out.data() + got, out.size() - got);
        if (n < 0)
            return Failed(r, out);
        if (n == 0)
            break;
        got += size_t(n);
    }
    out.resize(got);
    return r;
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool HasWriteBit(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// A temporary file not changed for this long is no other save's work in progress.
constexpr time_t kStaleTemporarySeconds = 60;

} // namespace

TReadResult ReadRegularFile(const std::string& path, size_t bound, std::vector<uint8_t>& out, TOverBound over)
{
    return ReadInto(path, bound, out, over);
}

TReadResult ReadRegularFile(const std::string& path, size_t bound, std::string& out, TOverBound over)
{
    return ReadInto(path, bound, out, over);
}

std::vector<std::string_view> SplitLines(std::string_view text, size_t maxLines)
{
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size() && lines.size() < maxLines) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        pos = end + 1; // past the line break; a final break leaves pos == size
    }
    return lines;
}

void RemoveStaleTemporaries(const std::string& folder, const std::function<bool(std::string_view)>& isTarget)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
    if (!dir)
        return;
    const auto alnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    const time_t now = std::time(nullptr);
    while (const dirent* e = readdir(dir.get())) {
        // "." + target + "." + the six letters or digits mkostemp picks.
        const std::string_view name(e->d_name);
        if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.')
            continue;
        const std::string_view tail = name.substr(name.size() - 6);
        if (!std::all_of(tail.begin(), tail.end(), alnum) || !isTarget(name.substr(1, name.size() - 8)))
            continue;
        const std::string path = folder + std::string(name);
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= kStaleTemporarySeconds)
            unlink(path.c_str());
    }
}

// The old file stays intact until the new one is complete on disk: the data
// goes to a temporary file in the same folder, which is synced and renamed
// over the old file. A read-only file or folder refuses the write, as the
// platform did (also for root, who could otherwise rename over it).
void WriteFileAtomically(const std::string& fileName, std::string_view text)
{
    const auto error = [&] { return EFileWriteError("Unable to write to " + fileName); };
    if (fileName.empty())
        throw error();

    std::string target = ResolvePath(fileName);
    mode_t mode = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH; // a new file: 0644
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || !HasWriteBit(st.st_mode) || access(target.c_str(), W_OK) != 0)
            throw error();
        // Write through a symbolic link to the file it names.
        if (char* real = realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        mode = st.st_mode & 07777;
    }

    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    struct stat dst {};
    if (stat(folder.empty() ? "." : folder.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode) || !HasWriteBit(dst.st_mode))
        throw error();

    RemoveStaleTemporaries(folder, [&](std::string_view target) { return target == base; });
    std::string temp = folder + "." + base + ".XXXXXX";
    TUniqueFd f{mkostemp(temp.data(), O_CLOEXEC)};
    if (!f.valid())
        throw error();
    bool ok = fchmod(f.get(), mode) == 0;
    ok = ok && WriteAll(f.get(), text);
    ok = ok && fsync(f.get()) == 0;
    ok = f.close() && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        throw error();
    }
    // Make the rename itself durable; a failure here no longer risks the file.
    const TUniqueFd dir{open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.valid())
        fsync(dir.get());
}

} // namespace rkt2
