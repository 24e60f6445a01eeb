/*
 * Locates the running program's folder, derives the settings path from a folder and starts a
 * program there as a separate process. ExecutableFolder returns a path ending in '/', which
 * LaunchProgram relies on, as it joins folder and name without adding one. The two spawn objects
 * sit in small owners, so the early returns in LaunchProgram still free them.
 */
#include "tweak/uLaunch.h"

#include "app/DirTravel.h"
#include "app/uConsts.h"

#include <spawn.h>
#include <unistd.h>

#include <climits>
#include <vector>

extern char** environ;

namespace rkt2 {

std::string ExecutableFolder()
{
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink writes no terminator, so the string below is built from the length it returns.
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return "./";
    std::string path(buffer.data(), size_t(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string TweakSettingsFile(const std::string& folder)
{
    return ResolvePath(SettingsFolderFor(folder) + "Settings.ini");
}

namespace {

// ok remembers whether init worked, so an object that was never set up is not destroyed. A copy
// would destroy it twice.
struct TSpawnActions {
    posix_spawn_file_actions_t actions;
    bool ok;
    TSpawnActions() { ok = posix_spawn_file_actions_init(&actions) == 0; }
    ~TSpawnActions()
    {
        if (ok)
            posix_spawn_file_actions_destroy(&actions);
    }
    TSpawnActions(const TSpawnActions&) = delete;
    TSpawnActions& operator=(const TSpawnActions&) = delete;
};

struct TSpawnAttr {
    posix_spawnattr_t attr;
    bool ok;
    TSpawnAttr() { ok = posix_spawnattr_init(&attr) == 0; }
    ~TSpawnAttr()
    {
        if (ok)
            posix_spawnattr_destroy(&attr);
    }
    TSpawnAttr(const TSpawnAttr&) = delete;
    TSpawnAttr& operator=(const TSpawnAttr&) = delete;
};

} // namespace

int LaunchProgram(const std::string& folder, const std::string& program)
{
    const std::string path = ResolvePath(folder + program);
    TSpawnActions actions;
    TSpawnAttr attr;
    if (!actions.ok || !attr.ok)
        return -1;
    // Changes the folder in the child; the caller's stays as it is.
    if (posix_spawn_file_actions_addchdir_np(&actions.actions, folder.c_str()) != 0)
        return -1;
    // Its own session, so the game outlives the editor and whatever terminal
    // started it.
    if (posix_spawnattr_setflags(&attr.attr, POSIX_SPAWN_SETSID) != 0)
        return -1;
    // argv wants writable characters, hence a copy of the path.
    std::string arg0 = path;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: the exact file, never a PATH search or a shell.
    if (posix_spawn(&pid, path.c_str(), &actions.actions, &attr.attr, argv, environ) != 0)
        return -1;
    return int(pid);
}

} // namespace rkt2
