// RKT2: start-up, the top-level loop and shut-down. Apart from --version and
// --help, which print and end, only --replay (watch a replay instead of the
// menu) and --verify-replay (check one headless: no window, display or sound)
// are read; anything else ends with the usage (uCommandLine).

#include <malloc.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "app/AppWindow.h"
#include "app/DirTravel.h"
#include "app/QuitSignals.h"
#include "app/Random.h"
#include "app/Version.h"
#include "app/uConsts.h"
#include "app/uSession.h"
#include "app/uSettings.h"
#include "app/uUserSettings.h"
#include "audio/Audio.h"
#include "game/uCommandLine.h"
#include "game/uTopLevel.h"
#include "gfx/Display.h"
#include "gfx/DisplayHost.h"
#include "gfx/Surfaces.h"
#include "replay/uReplayTape.h"
#include "replay/uReplayViewer.h"

namespace rkt2 {
namespace {

// The running game's host: also hands the audio layer's notifications (a
// track's end) to the game's thread on every pass, and runs what was left
// for after the first frame once that frame is on screen.
class TGameHost final : public TDisplayHost {
  public:
    std::function<void()> AfterFirstFrame;
    void Present() override
    {
        TDisplayHost::Present();
        if (AfterFirstFrame) {
            const std::function<void()> then = std::move(AfterFirstFrame);
            AfterFirstFrame = nullptr;
            then();
        }
    }

  protected:
    void Poll() override { AudioPollEvents(); }
};

// Opens the sound device. No sound card, or sound switched off: the game
// runs silent.
void StartSound()
{
    if (Settings.AudioEnabled && !AudioInit(Settings.AudioFrequency))
        std::fprintf(stderr, "RKT2: no sound (%s); the game plays silent\n", AudioInitError().c_str());
}

void SaveSettingsAtExit()
{
    // The player's settings could not be kept: said (unless the menu already
    // said it) rather than ending in a crash.
    SaveUserSettingsOrSay();
}

// Ends what RunGame started, on every way out once the window exists (a
// display that cannot be made, the end of play, a data file that fails during
// play): the host let go, sound, display and fonts shut, the window
// destroyed, then the settings saved.
class TShutdown {
  public:
    TShutdown() = default;
    ~TShutdown()
    {
        SetSessionHost(nullptr);
        AudioFree();
        ShutdownDisplay();
        ShutdownText();
        DestroyAppWindow();
        SaveSettingsAtExit();
    }
    TShutdown(const TShutdown&) = delete;
    TShutdown& operator=(const TShutdown&) = delete;
};

// The menu's pictures are the first thing the game needs; a data folder that
// is missing, empty or unreadable has none to list.
bool MenuDataReadable()
{
    TStringList menuFiles;
    ListFiles(MenuPath, "*", menuFiles, false);
    return !menuFiles.empty();
}

// Waits for the font configuration's reading thread on every way out of
// RunGame: a thread left running while the program ends could be cut off
// inside fontconfig.
class TTextPrepared {
  public:
    TTextPrepared() { PrepareText(); }
    ~TTextPrepared() { FinishPreparingText(); }
    TTextPrepared(const TTextPrepared&) = delete;
    TTextPrepared& operator=(const TTextPrepared&) = delete;
};

// A replay given on the command line is watched instead of the menu.
int RunGame(const TReplay* replay = nullptr)
{
    // From here SIGTERM, SIGINT and SIGHUP end the game the way closing its
    // window does, message boxes included.
    InstallQuitSignals();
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

    // The fonts' configuration is read on a thread once the window is open,
    // beside the display's and the menu's first work. Not earlier: beside
    // SDL's own start it took as long again off SDL's (a start 6 ms later in
    // all), and that start may fork a session bus's launcher, which a thread
    // busy allocating must not meet.
    CreateAppWindow(Settings.WindowWidth, Settings.WindowHeight, !Settings.FullScreen);
    TTextPrepared textPrepared;
    TShutdown shutdown;
    SetAppIcon(MenuPath + "menu_ball.bmp");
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
        // Without a display SDL shows the box through a forked helper; a child
        // forked while the fonts' thread holds a lock (the allocator's, a
        // library's) could wait on it for ever.
        FinishPreparingText();
        ShowMessageBox("", e.what());
        return 0;
    }

    Randomize();
    TGameHost host;
    // The menu shows before the gamepads are found, the sound device is
    // opened and its music read (it starts its track a frame later); a
    // replay's match loads its sounds as it is made, so the sound comes
    // first there.
    const auto startInput = [] {
        StartGamepads();
        StartSound();
    };
    if (replay != nullptr)
        startInput();
    else
        host.AfterFirstFrame = startInput;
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
        FinishPreparingText(); // before the box, as above
        std::fprintf(stderr, "RKT2: %s\n", e.what());
        ShowMessageBox("RKT2", e.what());
        exitCode = 1;
    }
    return exitCode;
}

} // namespace
} // namespace rkt2

int main(int argc, char** argv)
{
    // One heap for every thread: the sound thread's few allocations do not
    // need an arena of their own, which holds its pages for good.
    mallopt(M_ARENA_MAX, 1);
    const rkt2::TCommandLine line =
        rkt2::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (line.command) {
    case rkt2::TCommand::Wrong:
        // Nothing starts on a command line the game does not understand.
        std::fprintf(stderr, "RKT2: %s\n%s", line.error.c_str(), rkt2::kUsage);
        return 2;
    case rkt2::TCommand::Version:
        std::printf("RKT2 %s\n", rkt2::kGameVersion);
        return 0;
    case rkt2::TCommand::Help:
        std::printf("%s", rkt2::kUsage);
        return 0;
    case rkt2::TCommand::VerifyReplay: {
        rkt2::InitPaths();
        std::string report;
        const int32_t code = rkt2::VerifyReplayFile(line.file, report);
        if (code == 2)
            std::fprintf(stderr, "RKT2: %s: %s\n", line.file.c_str(), report.c_str());
        else
            std::printf("%s\n", report.c_str());
        rkt2::ShutdownText();
        return code;
    }
    case rkt2::TCommand::Replay: {
        rkt2::InitPaths();
        rkt2::TReplay replay;
        std::string error;
        if (!rkt2::ReadReplayFile(line.file, replay, error)) {
            std::fprintf(stderr, "RKT2: %s: %s\n", line.file.c_str(), error.c_str());
            return 2;
        }
        return rkt2::RunGame(&replay);
    }
    case rkt2::TCommand::Play:
        break;
    }
    return rkt2::RunGame();
}
