#pragma once
// Where the settings editor finds its files, and how it starts the game:
// both live in the editor's own folder.

#include <string>

namespace rkt2 {

// File name of the game program beside the editor.
inline constexpr const char* kGameProgram = "RKT2";

// Folder of the running executable (from /proc/self/exe), with a trailing '/'.
std::string ExecutableFolder();

// The game's "Settings.ini" for programs in `folder` (beside them, or the
// player's own folder for an installed game: SettingsFolderFor), matched
// without regard to case; the plain name when no such file exists yet.
std::string TweakSettingsFile(const std::string& folder);

// Starts `folder` + `program` (name matched without regard to case) as a
// separate process with `folder` as its working directory, no arguments and
// no shell in between. Returns the new process's id, or -1 when it could not
// be started; the editor ignores the result, as it closes right after.
int LaunchProgram(const std::string& folder, const std::string& program);

} // namespace rkt2
