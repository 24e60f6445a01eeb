#pragma once
// A local match against the computer as the benchmarks run it: level 5
// against a scripted bat on the shipped "Classic" court, drawn at 32 bits on
// the dummy video driver, warmed up into the rally. bench_match times its
// frames; bench_rollback compares the rollback machinery's cost with them.

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/QuietHost.h"
#include "app/Random.h"
#include "app/uConsts.h"
#include "app/uSession.h"
#include "app/uSettings.h"
#include "gfx/Display.h"
#include "match/uAI_5.h"

namespace rkt2::bench {

// The person on the right: follows the ball's height and serves at once.
class TScriptedHost final : public TQuietHost {
  public:
    const TAISession* session = nullptr;
    bool KeyHeld(uint16_t vk) override
    {
        const TBat& bat = *session->HumanBat;
        const TBall& ball = *session->Ball;
        if (vk == Settings.Keys1.fire)
            return bat.HeldBall != nullptr;
        const float c = bat.Position.y + bat.Height / 2.0f;
        const float target = ball.Velocity.x > 0 ? ball.Position.y + ball.Height / 2.0f : 240.0f;
        if (vk == Settings.Keys1.down)
            return c < target - 6;
        if (vk == Settings.Keys1.up)
            return c > target + 6;
        return false;
    }
};

struct TMatchBench {
    SDL_Window* window = nullptr;
    TScriptedHost host;
    std::unique_ptr<TAI5> match;

    TMatchBench()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        CreateDisplay(window, 640, 480, 32, false, doNoVSync);
        InitPaths(std::string(RKT2_SOURCE_DIR) + "/"); // Data/ resolves to the shipped data/
        Settings.court = "Classic";
        Settings.AIConfig[4] = "normal";
        Settings.Keys1 = {38, 40, 37, 39, 'P'};
        RandSeed(42);
        SetSessionHost(&host);
        match = std::make_unique<TAI5>();
        match->PlayField->Config.PointsToWin = 1000000; // never over during the run
        host.session = match.get();
        for (int i = 0; i < 300; ++i) // into the rally
            Frame();
    }
    ~TMatchBench()
    {
        if (const char* file = std::getenv("RKT2_MATCH_BMP"))
            SDL_SaveBMP(BackBuffer, file);
        match.reset();
        SetSessionHost(nullptr);
        ShutdownDisplay();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void Frame()
    {
        ClearBackBuffer(0);
        match->Frame(1.0f / 60);
    }
};

} // namespace rkt2::bench
