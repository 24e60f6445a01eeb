#pragma once
// Whole files as text for tests that set up or inspect real files, written
// and read with the standard library (not the game's own file unit, which
// some of these tests check).

#include <fstream>
#include <sstream>
#include <string>

namespace rkt2::test {

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// Empty when the file cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

} // namespace rkt2::test
