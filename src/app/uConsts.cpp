// The data folders. They are filled once by InitPaths before anything reads
// them (the program entry calls it first); until then they are empty.

#include "uConsts.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "DirTravel.h"

namespace rkt2 {

std::string ProgramPath;
std::string DataPath;
std::string CourtsPath;
std::string ConfigsPath;
std::string MenuPath;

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

void InitPaths(const std::string& programFolder)
{
    ProgramPath = programFolder.empty() ? std::string("./") : programFolder;
    if (ProgramPath.back() != '/')
        ProgramPath += '/';
    DataPath = ProgramPath + "Data/";
    CourtsPath = DataPath + "Courts/";
    ConfigsPath = DataPath + "Configs/";
    MenuPath = DataPath + "Menu/";
}

std::string SettingsFileName()
{
    // An existing "settings.ini" (any case) is the settings file; otherwise
    // the name a new file is created under.
    return ResolvePath(ProgramPath + "Settings.ini");
}

} // namespace rkt2
