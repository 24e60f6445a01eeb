// RKT2: start-up, the top-level loop and shut-down.

#include <cstdio>
#include <exception>
#include <string>

#include "app/AppWindow.h"
#include "app/DirTravel.h"
#include "app/Random.h"
#include "app/uConsts.h"
#include "app/uSession.h"
#include "app/uSettings.h"
#include "app/utils.h"
#include "audio/Audio.h"
#include "gfx/Display.h"
#include "gfx/DisplayHost.h"
#include "gfx/Surfaces.h"
#include "sim/QRVector2D.h"

namespace rkt2 {
namespace {

// Until the main menu exists the program shows that the display works: the
// title picture, text, and a ball bouncing around the screen. Escape ends it.
class TShowcaseSession final : public TSession {
public:
    TShowcaseSession()
    {
        try {
            LoadPicture(header_, MenuPath + "menu_hdr2.jpg");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "RKT2: %s\n", e.what());
        }
        if (CreateSurface(ball_, 32, 32)) {
            FillSurface(ball_, 0xFF00FF);
            TRect inner{4, 4, 28, 28};
            FillSurface(ball_, 0xFFD700, inner);
            SetColorKey(ball_, 0xFF00FF);
        }
        if (CreateSurface(court_, 560, 300)) {
            FillSurface(court_, 0x1E6B3A);
            FillSurface(court_, 0xFFFFFF, TRect{278, 0, 282, 300});
        }
    }

    void Frame(float dt) override
    {
        TVector2D step;
        Scaled(speed_, step, dt);
        AddTo(pos_, step);
        if (pos_.x < 40 || pos_.x > 600 - 32)
            speed_.x = -speed_.x;
        if (pos_.y < 150 || pos_.y > 450 - 32)
            speed_.y = -speed_.y;
        DrawSurface(header_, 25, 15);
        DrawSurface(court_, 40, 150);
        DrawSurface(ball_, TruncX(pos_), TruncY(pos_));
        TextFont.Name = "Arial";
        TextFont.Size = 12;
        TextFont.Bold = true;
        WriteText(BackBuffer, "RKT2", 320, 110, 0x00FFFFFF, AlignCenter);
        TextFont.Bold = false;
        WriteText(BackBuffer, "Press Escape to quit", 320, 455, 0x00C0C0C0, AlignCenter);
    }

    void KeyDown(uint16_t key) override
    {
        if (key == 27)
            Terminate(result::Exit);
    }

private:
    TSurface header_, ball_, court_;
    TVector2D pos_{300, 250};
    TVector2D speed_{180, 130};
};

// The running game's host: also hands the audio layer's notifications (a
// track's end) to the game's thread on every pass.
class TGameHost final : public TDisplayHost {
protected:
    void Poll() override { AudioPollEvents(); }
};

void TopLevelLoop()
{
    TShowcaseSession session;
    session.Run();
}

void SaveSettingsAtExit()
{
    try {
        SaveUserSettings();
    } catch (const EFileWriteError& e) {
        // The player's settings could not be kept; say so rather than end in a crash.
        std::fprintf(stderr, "RKT2: %s\n", e.what());
        ShowMessageBox("RKT2", e.what());
    }
}

int RunGame()
{
    InitPaths();
    LoadSettings(SettingsFileName(), Settings);

    CreateAppWindow(640, 480, !Settings.FullScreen);
    // No sound card, or sound switched off: the game runs silent.
    if (Settings.AudioEnabled)
        AudioInit(Settings.AudioFrequency);
    const int32_t bits = Settings.ColorDepth == 32 ? 32 : 16;
    uint32_t options = 0;
    if (Settings.HardwareFlip)
        options |= doBlit;
    if (!Settings.VerticalSync)
        options |= doNoVSync;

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
    try {
        TopLevelLoop();
    } catch (const std::exception& e) {
        // A data file the game cannot do without: leave the desktop as it was,
        // then tell the player which file it was.
        ShutdownDisplay();
        ShowMessageBox("RKT2", e.what());
    }
    SetSessionHost(nullptr);
    AudioFree();
    ShutdownDisplay();
    ShutdownText();
    DestroyAppWindow();
    SaveSettingsAtExit();
    return 0;
}

} // namespace
} // namespace rkt2

int main(int, char**)
{
    return rkt2::RunGame();
}
