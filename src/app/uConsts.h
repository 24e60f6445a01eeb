#pragma once
// The game's data folders, computed once at start-up from the program's own
// folder. Every path ends with a '/'.

#include <string>

namespace rkt2 {

extern std::string ProgramPath; // folder of the running executable
extern std::string DataPath;    // ProgramPath + "Data/"
extern std::string CourtsPath;  // DataPath + "Courts/": one sub-folder per court theme
extern std::string ConfigsPath; // DataPath + "Configs/": physics setups
extern std::string MenuPath;    // DataPath + "Menu/": menu and screen pictures

// Fills the folders from the executable's location (/proc/self/exe).
void InitPaths();
// Fills the folders from a given program folder (tests, tools).
void InitPaths(const std::string& programFolder);

// The settings file beside the program.
std::string SettingsFileName();

} // namespace rkt2
