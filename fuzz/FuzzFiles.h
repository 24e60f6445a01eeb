#pragma once
// Readers that take a file name get the fuzzer's bytes as a real file on tmpfs
// (/dev/shm when it exists): the same open, stat and read as in the game.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace rkt2::fuzz {

inline std::string ScratchFolder()
{
    static const std::string folder = [] {
        const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                               : std::filesystem::temp_directory_path();
        const std::filesystem::path f = base / ("rkt2-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(f);
        return f.string() + "/";
    }();
    return folder;
}

// Writes the bytes to ScratchFolder() + name and answers the full path.
inline std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = ScratchFolder() + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

} // namespace rkt2::fuzz
