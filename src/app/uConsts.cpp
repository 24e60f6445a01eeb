// The data folders. They are filled once by InitPaths before anything reads
// them (the program entry calls it first); until then they are empty.

#include "uConsts.h"

#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "DirTravel.h"
#include "utils.h"

namespace rkt2 {

std::string ProgramPath;
std::string DataPath;
std::string SettingsPath;
std::string CourtsPath;
std::string ConfigsPath;
std::string MenuPath;
std::string UserDataPath;

namespace {

// The folder of the running executable, with a trailing '/'; "./" when the
// kernel does not tell (no /proc).
std::string ExecutableFolder()
{
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return "./";
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            break;
        }
        buf.resize(buf.size() * 2); // truncated: try again with more room
    }
    const size_t slash = buf.rfind('/');
    if (slash == std::string::npos)
        return "./";
    return buf.substr(0, slash + 1);
}

} // namespace

void InitPaths()
{
    InitPaths(ExecutableFolder());
}

namespace {

std::string WithSlash(std::string folder)
{
    if (folder.empty())
        return "./";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

// The portable data folder beside the program, any case.
std::string PortableData(const std::string& program)
{
    return WithSlash(ResolvePath(program + "Data"));
}

std::string InstalledData(const std::string& program)
{
    return program + "../share/rkt2/";
}

} // namespace

std::string DataFolderFor(const std::string& programFolder)
{
    const std::string program = WithSlash(programFolder);
    const std::string portable = PortableData(program);
    if (IsFolder(portable) || !IsFolder(InstalledData(program)))
        return portable;
    return InstalledData(program);
}

std::string UserSettingsFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The base directory spec: a relative XDG_CONFIG_HOME is invalid and ignored.
    if (config != nullptr && config[0] == '/')
        return WithSlash(config) + "rkt2/";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != 0)
        return WithSlash(home) + ".config/rkt2/";
    return "./";
}

std::string SettingsFolderFor(const std::string& programFolder)
{
    const std::string program = WithSlash(programFolder);
    if (PathExists(program + "Settings.ini"))
        return program; // a settings file beside the program is the player's choice
    const bool portable = IsFolder(PortableData(program)) || !IsFolder(InstalledData(program));
    // Writable for the player: root may write anywhere, so the folder's own
    // write bits count too (as for the settings file itself).
    struct stat st {};
    const bool writable = access(program.c_str(), W_OK) == 0 && stat(program.c_str(), &st) == 0 &&
                          (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    if (portable && writable)
        return program;
    return UserSettingsFolder();
}

std::string UserDataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return WithSlash(data) + "rkt2/";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != 0)
        return WithSlash(home) + ".local/share/rkt2/";
    return "";
}

std::string CourtFolder(const std::string& name)
{
    if (!UserDataPath.empty() && !name.empty() && IsFolder(ResolvePath(UserDataPath + "Courts/" + name)))
        return WithSlash(ResolvePath(UserDataPath + "Courts/" + name));
    return CourtsPath + name + "/";
}

std::string ConfigFile(const std::string& name)
{
    const std::string own =
        UserDataPath.empty() ? std::string() : ResolvePath(UserDataPath + "Configs/" + name + ".ini");
    if (!own.empty() && !name.empty() && IsRegularFile(own))
        return own;
    return ConfigsPath + name + ".ini";
}

namespace {

// Both lists merged, sorted, a name that differs only in case counted once.
std::vector<std::string> Merged(std::vector<std::string> names)
{
    const auto lower = [](std::string t) {
        for (char& c : t)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string& a, const std::string& b) { return SameText(a, b); }),
                names.end());
    return names;
}

} // namespace

std::vector<std::string> CourtNames()
{
    TStringList names;
    ListFolders(CourtsPath, names);
    if (!UserDataPath.empty())
        ListFolders(UserDataPath + "Courts/", names);
    return UserDataPath.empty() ? names : Merged(names);
}

std::vector<std::string> ConfigNames()
{
    TStringList files;
    ListFiles(ConfigsPath, "*.ini", files, false);
    if (!UserDataPath.empty())
        ListFiles(UserDataPath + "Configs/", "*.ini", files, false);
    std::vector<std::string> names;
    for (const std::string& f : files)
        names.push_back(f.substr(0, f.size() - 4));
    return UserDataPath.empty() ? names : Merged(names);
}

bool MakeSettingsFolder(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return IsFolder(folder);
}

void InitPaths(const std::string& programFolder)
{
    ProgramPath = WithSlash(programFolder);
    DataPath = DataFolderFor(ProgramPath);
    SettingsPath = SettingsFolderFor(ProgramPath);
    UserDataPath = DataPath == PortableData(ProgramPath) ? std::string() : UserDataFolder();
    CourtsPath = DataPath + "Courts/";
    ConfigsPath = DataPath + "Configs/";
    MenuPath = DataPath + "Menu/";
}

std::string ReplaysFolder()
{
    return SettingsPath + "replays/";
}

std::string SettingsFileName()
{
    // An existing "settings.ini" (any case) is the settings file; otherwise
    // the name a new file is created under.
    return ResolvePath(SettingsPath + "Settings.ini");
}

} // namespace rkt2
