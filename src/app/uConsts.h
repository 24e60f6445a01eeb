#pragma once
// The game's data folders and the place of its settings, computed once at
// start-up from the program's own folder. Every path ends with a '/'.
//
// A program with a "Data" folder beside it runs portably (the build folder, a
// copied tree): data and "Settings.ini" beside it, as the game always has. An
// installed program (prefix/games) finds its data in prefix/share/rkt2/, found
// from its own place so that a moved prefix works, and keeps the player's
// settings in $XDG_CONFIG_HOME/rkt2/ (~/.config/rkt2/), since the program's
// folder is not the player's to write.

#include <string>
#include <vector>

namespace rkt2 {

extern std::string ProgramPath;  // folder of the running executable
extern std::string DataPath;     // ProgramPath + "Data/", or prefix/share/rkt2/ when installed
extern std::string SettingsPath; // the folder of "Settings.ini"
extern std::string CourtsPath;   // DataPath + "Courts/": one sub-folder per court theme
extern std::string ConfigsPath;  // DataPath + "Configs/": physics setups
extern std::string MenuPath;     // DataPath + "Menu/": menu and screen pictures
// An installed game's per-user data folder, $XDG_DATA_HOME/rkt2/ (default
// ~/.local/share/rkt2/): a player's own courts ("Courts/<name>/") and physics
// setups ("Configs/<name>.ini") beside the shipped ones; a user's one of the
// same name wins. Empty for a portable copy, whose own Data folder is the
// player's to add to.
extern std::string UserDataPath;

// Fills the folders from the executable's location (/proc/self/exe).
void InitPaths();
// Fills the folders from a given program folder (tests, tools).
void InitPaths(const std::string& programFolder);

// The data folder for a program in `programFolder` (see above). When neither
// place exists, the portable one (so that messages name where it was looked for).
std::string DataFolderFor(const std::string& programFolder);
// The folder of "Settings.ini" for a program in `programFolder`: beside it when
// it runs portably and may write there (or a settings file is already there),
// else the per-user folder. RKT2 and RKT2_Tweak agree through this.
std::string SettingsFolderFor(const std::string& programFolder);
// $XDG_CONFIG_HOME/rkt2/, or $HOME/.config/rkt2/ ("./" with neither set).
std::string UserSettingsFolder();
// Creates `folder` and its parents when missing (the per-user folder on a
// first start); false when it cannot be made.
bool MakeSettingsFolder(const std::string& folder);

// $XDG_DATA_HOME/rkt2/, or $HOME/.local/share/rkt2/ ("" with neither set).
std::string UserDataFolder();
// The folder of court `name` (with '/'): the player's own when there is one.
std::string CourtFolder(const std::string& name);
// The physics setup file of `name` (".ini" added): the player's own first.
std::string ConfigFile(const std::string& name);
// Court names (folders) and physics setup names (".ini" files, without the
// extension) from both places, sorted, each name once.
std::vector<std::string> CourtNames();
std::vector<std::string> ConfigNames();

// Where matches leave their replays: SettingsPath + "replays/".
std::string ReplaysFolder();

// The settings file: SettingsPath + "Settings.ini" (any case).
std::string SettingsFileName();

} // namespace rkt2
