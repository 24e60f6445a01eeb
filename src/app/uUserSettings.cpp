#include "uUserSettings.h"

#include <cstdio>
#include <unordered_set>

#include "AppWindow.h"
#include "uConsts.h"
#include "uSettings.h"

namespace rkt2 {

void SaveUserSettings()
{
    // The window's size as the player left it (not the desktop's in full screen).
    WindowedSize(Settings.WindowWidth, Settings.WindowHeight);
    MakeSettingsFolder(SettingsPath); // the per-user folder, on a first start
    SaveSettings(SettingsFileName(), Settings);
}

bool SaveUserSettingsOrSay(const std::function<void(const std::string&)>& say)
{
    try {
        SaveUserSettings();
        return true;
    } catch (const EFileWriteError& e) {
        static std::unordered_set<std::string> said;
        if (said.insert(e.what()).second) {
            if (say) {
                say(e.what());
            } else {
                std::fprintf(stderr, "RKT2: %s\n", e.what());
                ShowMessageBox("RKT2", e.what());
            }
        }
        return false;
    }
}

} // namespace rkt2
