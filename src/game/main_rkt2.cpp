// RKT2: start-up, the top-level loop and shut-down. Apart from --version and
// --help, which print and end, only --replay (watch a replay instead of the
// menu) and --verify-replay (check one headless: no window, display or sound)
// are read.

#include <cstdio>
#include <exception>
#include <string>

#include "app/AppWindow.h"
#include "app/DirTravel.h"
#include "app/Random.h"
#include "app/Version.h"
#include "app/uConsts.h"
#include "app/uSession.h"
#include "app/uSettings.h"
#include "audio/Audio.h"
#include "gfx/Display.h"
#include "gfx/DisplayHost.h"
#include "gfx/Surfaces.h"
#include "game/uTopLevel.h"
#include "match/uReplayTape.h"
#include "match/uReplayViewer.h"

namespace rkt2 {
namespace {

// The running game's host: also hands the audio layer's notifications (a
// track's end) to the game's thread on every pass.
class TGameHost final : public TDisplayHost {
protected:
    void Poll() override { AudioPollEvents(); }
};

void SaveSettingsAtExit()
{
    // The player's settings could not be kept: said (unless the menu already
    // said it) rather than ending in a crash.
    SaveUserSettingsOrSay();
}

// The menu's pictures are the first thing the game needs; a data folder that
// is missing, empty or unreadable has none to list.
bool MenuDataReadable()
{
    TStringList menuFiles;
    ListFiles(MenuPath, "*", menuFiles, false);
    return !menuFiles.empty();
}

// A replay given on the command line is watched instead of the menu.
int RunGame(const TReplay* replay = nullptr)
{
    InitPaths();
    // A player's first start of an installed game reads the shipped settings;
    // the end of the game writes them to the player's own file.
    std::string settingsFrom = SettingsFileName();
    if (!PathExists(settingsFrom) && PathExists(DataPath + "Settings.ini"))
        settingsFrom = ResolvePath(DataPath + "Settings.ini");
    LoadSettings(settingsFrom, Settings);

    if (!MenuDataReadable()) {
        const std::string what = "The game's data folder \"" + DataPath +
                                 "\" is missing, empty or unreadable: RKT2 cannot start without it.";
        std::fprintf(stderr, "RKT2: %s\n", what.c_str());
        ShowMessageBox("RKT2", what.c_str());
        return 1;
    }

    CreateAppWindow(Settings.WindowWidth, Settings.WindowHeight, !Settings.FullScreen);
    SetAppIcon(MenuPath + "menu_ball.bmp");
    // No sound card, or sound switched off: the game runs silent.
    if (Settings.AudioEnabled && !AudioInit(Settings.AudioFrequency))
        std::fprintf(stderr, "RKT2: no sound (%s); the game plays silent\n", AudioInitError().c_str());
    const int32_t bits = Settings.ColorDepth == 32 ? 32 : 16;
    uint32_t options = 0;
    if (Settings.HardwareFlip)
        options |= doBlit;
    if (!Settings.VerticalSync)
        options |= doNoVSync;
    if (Settings.IntegerScaling)
        options |= doWholeScale;

    try {
        CreateDisplay(WindowHandle, 640, 480, bits, Settings.FullScreen, options);
    } catch (const EDDrawError& e) {
        ShowMessageBox("", e.what());
        ShutdownDisplay();
        AudioFree();
        DestroyAppWindow();
        SaveSettingsAtExit();
        return 0;
    }

    Randomize();
    TGameHost host;
    SetSessionHost(&host);
    int exitCode = 0;
    try {
        if (replay != nullptr)
            TReplayViewer(*replay).Run();
        else
            TopLevelLoop();
    } catch (const std::exception& e) {
        // A data file the game cannot do without: leave the desktop as it was,
        // then tell the player which file it was. The settings are still
        // saved; the exit code says the game did not end the way it should.
        ShutdownDisplay();
        std::fprintf(stderr, "RKT2: %s\n", e.what());
        ShowMessageBox("RKT2", e.what());
        exitCode = 1;
    }
    SetSessionHost(nullptr);
    AudioFree();
    ShutdownDisplay();
    ShutdownText();
    DestroyAppWindow();
    SaveSettingsAtExit();
    return exitCode;
}

} // namespace
} // namespace rkt2

int main(int argc, char** argv)
{
    // Only these are read; anything else on the command line changes
    // nothing, and the game starts as it always has.
    if (argc > 1 && std::string(argv[1]) == "--version") {
        std::printf("RKT2 %s\n", rkt2::kGameVersion);
        return 0;
    }
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("Usage: RKT2 [--version | --help | --replay FILE | --verify-replay FILE]\n"
                    "A bat-and-ball tennis game. Started without arguments it opens its window.\n"
                    "  --replay FILE         watch a recorded match (Space pauses, Right doubles the\n"
                    "                        speed, Left halves it, Escape ends)\n"
                    "  --verify-replay FILE  play a recorded match headless as fast as it goes and\n"
                    "                        check its end: exit 0 it matches, 1 it differs, 2 the\n"
                    "                        file is not a playable replay\n"
                    "Every match is recorded into \"replays/\" beside the settings (the newest 20\n"
                    "are kept; RecordReplays=0 in \"Settings.ini\" turns it off).\n"
                    "Settings: \"Settings.ini\" beside the program when it runs from its own folder,\n"
                    "else $XDG_CONFIG_HOME/rkt2/ (~/.config/rkt2/). RKT2_Tweak edits them.\n");
        return 0;
    }
    if (argc > 1 && (std::string(argv[1]) == "--replay" || std::string(argv[1]) == "--verify-replay")) {
        const std::string option = argv[1];
        if (argc != 3) {
            std::fprintf(stderr, "RKT2: %s needs one replay file\n", option.c_str());
            return 2;
        }
        const std::string file = argv[2];
        rkt2::InitPaths();
        if (option == "--verify-replay") {
            std::string report;
            const int32_t code = rkt2::VerifyReplayFile(file, report);
            if (code == 2)
                std::fprintf(stderr, "RKT2: %s: %s\n", file.c_str(), report.c_str());
            else
                std::printf("%s\n", report.c_str());
            rkt2::ShutdownText();
            return code;
        }
        rkt2::TReplay replay;
        std::string error;
        if (!rkt2::ReadReplayFile(file, replay, error)) {
            std::fprintf(stderr, "RKT2: %s: %s\n", file.c_str(), error.c_str());
            return 2;
        }
        return rkt2::RunGame(&replay);
    }
    return rkt2::RunGame();
}
