#pragma once
// Helpers of the match tests: a temporary program folder with small fixture
// courts and physics setups (real files), the user settings and data folders
// pointed there for one test, and a host whose held keys are played by a
// scripted bat that watches the ball.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/VirtualKeys.h"
#include "app/uConsts.h"
#include "app/uSettings.h"
#include "match/uGameSession.h"
#include "support/FakeHost.h"
#include "support/TempFolder.h"

namespace rkt2::test {

inline void WriteFile(const std::string& file, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A mono 16-bit PCM WAV of a sine tone.
inline void WriteToneWav(const std::string& file, int rate, double hz, double seconds)
{
    const int frames = int(std::lround(rate * seconds));
    std::string out = "RIFF";
    auto put16 = [&](uint32_t v) {
        out.push_back(char(v & 0xFF));
        out.push_back(char((v >> 8) & 0xFF));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put32(36 + uint32_t(frames) * 2);
    out += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(uint32_t(rate));
    put32(uint32_t(rate) * 2);
    put16(2);
    put16(16);
    out += "data";
    put32(uint32_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        put16(uint16_t(int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * hz * i / rate)))));
    WriteFile(file, out);
}

// The list files a match loads, in the order of the bank fields.
inline const std::vector<std::string>& BankListFiles()
{
    static const std::vector<std::string> files = {"lefthit.sb",   "Righthit.sb",  "score.sb",    "border.sb",
                                                   "Smash.sb",     "spin.sb",      "Fumble.sb",   "Ace.sb",
                                                   "longball1.sb", "longball2.sb", "longball3.sb"};
    return files;
}

// A fixture court: Court.ini, a ".rct" background (green with a white centre
// line), and one short tone per bank, each bank's ".sb" naming its own tone.
struct TCourtOptions {
    std::string background = "court.rct";
    std::string rct = "0 0 640 480 $1E6B3A\n318 0 322 480 $FFFFFF\n0 10 640 12 $C0C0C0\n0 468 640 470 $C0C0C0\n";
    std::string extraIni;               // more lines of section Graphics
    bool sounds = true;                 // write the eleven banks
    double toneSeconds = 4.0;           // long enough to be still sounding when a test looks
    std::vector<std::string> omitBanks; // list files not to write
};

// A temporary program folder: Data/Courts/<court>/..., Data/Configs/*.ini.
// Points the data folders and the user settings at it for its lifetime and
// restores both afterwards.
class TMatchWorld {
  public:
    TMatchWorld()
    {
        oldProgram_ = ProgramPath;
        oldSettings_ = Settings;
        InitPaths(dir_.Path());
        Settings = TSettings{};
        Settings.court = "Test";
        Settings.Userconfig = "match";
        Settings.AIConfig = {"match", "match", "match", "match", "match"};
        Settings.SingleName1 = "Right Player";
        Settings.SingleName2 = "Left Player";
        // Right player: arrows and P to serve; left player: W S A D and Q.
        Settings.Keys1 = {vk::Up, vk::Down, vk::Left, vk::Right, 'P'};
        Settings.Keys2 = {'W', 'S', 'A', 'D', 'Q'};
        WriteConfig("match", "[GameConfig]\nPointsToWin=15\n");
    }
    ~TMatchWorld()
    {
        Settings = oldSettings_;
        if (oldProgram_.empty()) {
            ProgramPath = DataPath = CourtsPath = ConfigsPath = MenuPath = "";
        } else {
            InitPaths(oldProgram_);
        }
    }
    TMatchWorld(const TMatchWorld&) = delete;
    TMatchWorld& operator=(const TMatchWorld&) = delete;

    std::string CourtFolder(const std::string& court) const { return CourtsPath + court + "/"; }

    void WriteCourt(const std::string& court, const TCourtOptions& o = {})
    {
        const std::string f = CourtFolder(court);
        std::string ini = "[Graphics]\nBackground=" + o.background +
                          "\nBatColor=$FFD700\nBatEdgeColor=$000000\nBallColor=$FFFFFF\nBallSpincolor=$FF0000\n"
                          "GUIFontColor=$00FFFF\n" +
                          o.extraIni + "\n[Sound]\nMusicVolume=40\n";
        WriteFile(f + "Court.ini", ini);
        if (!o.rct.empty())
            WriteFile(f + "court.rct", o.rct);
        if (!o.sounds)
            return;
        double hz = 300;
        for (const std::string& sb : BankListFiles()) {
            if (std::find(o.omitBanks.begin(), o.omitBanks.end(), sb) != o.omitBanks.end())
                continue;
            const std::string wav = sb.substr(0, sb.size() - 3) + ".wav";
            WriteToneWav(f + wav, 8000, hz, o.toneSeconds);
            hz += 50;
            WriteFile(f + sb, wav + "\n");
        }
    }

    void WriteConfig(const std::string& name, const std::string& text) { WriteFile(ConfigsPath + name + ".ini", text); }

    const TTempFolder& Dir() const { return dir_; }

  private:
    TTempFolder dir_{"match"};
    std::string oldProgram_;
    TSettings oldSettings_;
};

// What a scripted bat wants this frame.
struct TBotWish {
    uint8_t requests = 0; // brUp | brDown | brLeft | brRight
    bool serve = false;
};

// A scripted player: follows the ball with a little dead zone and serves as
// soon as it may. It sees only what a person sees (the ball and its own bat).
struct TScriptedBat {
    float reactFrom = 250.0f; // px: the bat only follows a ball coming toward it from beyond this x
    float deadZone = 6.0f;    // px around the bat's centre that count as "there"
    float restY = 240.0f;     // px: where it waits while the ball goes away

    TBotWish Decide(const TBall& ball, const TBat& bat) const
    {
        TBotWish w;
        if (bat.HeldBall != nullptr) {
            w.serve = true;
            return w;
        }
        const bool towardMe = bat.Side == 1 ? ball.Velocity.x > 0 : ball.Velocity.x < 0;
        const bool inReach = bat.Side == 1 ? ball.Position.x > 640 - reactFrom : ball.Position.x < reactFrom;
        float target = restY;
        if (towardMe && inReach)
            target = ball.Position.y + ball.Height / 2.0f;
        const float c = bat.Position.y + bat.Height / 2.0f;
        if (c < target - deadZone)
            w.requests |= brDown;
        else if (c > target + deadZone)
            w.requests |= brUp;
        return w;
    }
};

// A scripted host whose held keys are played by scripted bats: each key of a
// bound key set reads as held when the bat's wish asks for it. Key-downs and
// idle passes come from the script as in TFakeHost.
class TBotHost : public TFakeHost {
  public:
    struct TBinding {
        const TBall* ball;
        const TBat* bat;
        TKeySet keys;
        TScriptedBat bot;
    };
    std::vector<TBinding> bindings;

    void Bind(const TBall& ball, const TBat& bat, const TKeySet& keys, TScriptedBat bot = {})
    {
        bindings.push_back({&ball, &bat, keys, bot});
    }

    bool KeyHeld(uint16_t vk) override
    {
        for (const TBinding& b : bindings) {
            const TBotWish w = b.bot.Decide(*b.ball, *b.bat);
            if ((vk == b.keys.up && (w.requests & brUp)) || (vk == b.keys.down && (w.requests & brDown)) ||
                (vk == b.keys.left && (w.requests & brLeft)) || (vk == b.keys.right && (w.requests & brRight)) ||
                (vk == b.keys.fire && w.serve))
                return true;
        }
        return TFakeHost::KeyHeld(vk);
    }
};

// A script of `frames` idle passes, 16 ms apart, with an Enter every
// `enterEvery` passes (Enter during play does nothing; after the result it
// ends the session).
inline void ScriptPlay(TFakeHost& host, int frames, int enterEvery, uint32_t stepMs = 16)
{
    uint32_t tick = 1000;
    for (int i = 0; i < frames; ++i) {
        host.script.push_back(IdleStep(tick));
        tick += stepMs;
        if (enterEvery > 0 && (i + 1) % enterEvery == 0)
            host.script.push_back(KeyDownStep(vk::Return));
    }
}

} // namespace rkt2::test
