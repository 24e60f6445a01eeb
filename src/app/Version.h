#pragma once
// The program's version, one constant for everything that shows or records it:
// `RKT2 --version`, the credits, and the game named in a replay. It comes from
// the project's version in CMakeLists.txt.

namespace rkt2 {

extern const char* const kGameVersion; // "2.0"

} // namespace rkt2
