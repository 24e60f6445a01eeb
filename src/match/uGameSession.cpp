#include "match/uGameSession.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "app/DirTravel.h"
#include "app/Random.h"
#include "app/VirtualKeys.h"
#include "app/uConsts.h"
#include "app/uGamepads.h"

namespace rkt2 {

namespace {

constexpr int32_t kCourtWidth = 640;  // px
constexpr int32_t kCourtHeight = 480; // px

// Truncation toward zero that saturates instead of overflowing (a NaN gives 0).
int32_t TruncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

void StepBoard(TScore& board, float dt)
{
    board.BeginFrame();
    board.Move(dt);
    board.EndFrame();
}

} // namespace

std::string ReplayCourt(const std::string& name)
{
    if (!name.empty() && IsPlainFolderName(name) && PathExists(CourtFolder(name)))
        return name;
    static std::set<std::string> said; // bounded: a flood of names is said only in part
    if (said.size() < 64 && said.insert(name).second)
        std::fprintf(stderr, "RKT2: the replay's court \"%s\" is not here; it plays on \"%s\"\n", name.c_str(),
                     kFallbackCourt);
    return kFallbackCourt;
}

std::string UserCourtFolder()
{
    return CourtFolder(Settings.court);
}

int32_t BorderPan(float x)
{
    return TruncToInt(double(x) / kCourtWidth * 100.0);
}

int32_t BorderFrequency(float speed, float minSpeed, int32_t audioFrequency)
{
    const int64_t f = int64_t(TruncToInt((double(speed) - double(minSpeed)) * 10.0)) + audioFrequency;
    // The audio layer clamps the rate to what it can play; here only the int range matters.
    if (f > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (f < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(f);
}

TGameSession::TGameSession() : TGameSession(static_cast<const TReplayStart*>(nullptr)) {}

TGameSession::TGameSession(TNoLoad) : StartRandom(Rng().GetState()), SoundCourt(Settings.court) {}

TGameSession::TGameSession(const TReplayStart* replay) : StartRandom(Rng().GetState()), SoundCourt(Settings.court)
{
    if (replay == nullptr) {
        LoadCourtDef(UserCourtFolder() + "Court.ini", Theme);
        LoadMatch(Theme, nullptr, "");
        return;
    }
    SoundCourt = ReplayCourt(replay->SoundCourt);
    const std::string court = ReplayCourt(replay->Setup.Court);
    LoadCourtDef(CourtFolder(court) + "Court.ini", Theme);
    LoadMatch(Theme, &replay->Setup.Config, court);
}

TGameSession::~TGameSession()
{
    // Music first, then what plays and draws: banks, boards, playfield, picture.
    Music.Reset();
    Banks.Clear();
    MessageBoard.reset();
    RightScore.reset();
    LeftScore.reset();
    PlayField.reset();
    ReleaseSurface(PausedCaption);
    ReleaseSurface(Background);
}

void TGameSession::LoadMatch(const TGraphicDef& theme, const TGameConfig* config, const std::string& courtName)
{
    // 1-2. The court picture. A missing or broken picture leaves a black court
    // (LoadBackground names the file on stderr); the match goes on.
    CreateSurface(Background, kCourtWidth, kCourtHeight);
    const std::string court = courtName.empty() ? SoundCourt : courtName;
    BackgroundCourt = court;
    if (Background)
        LoadBackground(CourtFolder(court) + theme.Background, Background);
    // The court picture covers the whole frame: clearing it first every frame
    // would be a full-frame write undone at once.
    NoClear = static_cast<bool>(Background);

    // 3. The simulation.
    PlayField = std::make_unique<TPlayField>();
    PlayField->SetListener(this);
    if (config != nullptr)
        PlayField->Config = *config;

    // 4. The players' boards slide in from beyond the left and right edges.
    LeftScore = std::make_unique<TScore>(Vector(0, TScore::kHomeTop), Vector(-250, TScore::kHomeTop));
    RightScore = std::make_unique<TScore>(Vector(400, TScore::kHomeTop), Vector(650, TScore::kHomeTop));
    LeftScore->Color = theme.GUIFontColor;
    RightScore->Color = theme.GUIFontColor;
    LeftScore->SetText(Settings.SingleName2);
    RightScore->SetText(Settings.SingleName1);
    LeftScore->SlideIn();
    RightScore->SlideIn();

    // 5. The result board waits above the screen until the match is decided.
    MessageBoard = std::make_unique<TScore>(Vector(200, 200), Vector(200, -50));
    MessageBoard->ShowValue = false;
    MessageBoard->Plate = true; // over the net and the lines in the court's middle
    MessageBoard->Color = theme.GUIFontColor;
    MessageBoard->SetText(MessageBoard->Text);

    // 6. Sounds always come from the user's own court.
    Banks.Clear();
    const std::string folder = CourtFolder(SoundCourt);
    LeftHitBank = Banks.AddBank(folder, "lefthit.sb");
    RightHitBank = Banks.AddBank(folder, "Righthit.sb");
    ScoreBank = Banks.AddBank(folder, "score.sb");
    BorderBank = Banks.AddBank(folder, "border.sb");
    SmashBank = Banks.AddBank(folder, "Smash.sb");
    SpinBank = Banks.AddBank(folder, "spin.sb");
    FumbleBank = Banks.AddBank(folder, "Fumble.sb");
    AceBank = Banks.AddBank(folder, "Ace.sb");
    LongBall1Bank = Banks.AddBank(folder, "longball1.sb");
    LongBall2Bank = Banks.AddBank(folder, "longball2.sb");
    LongBall3Bank = Banks.AddBank(folder, "longball3.sb");

    // 7. Music: ".mp3" as a stream, anything else as a module; both loop.
    // A file that does not open leaves no music; the calls on 0 do nothing.
    const std::string music = folder + theme.GameMusic;
    if (theme.GameMusic.empty())
        Music.Reset();
    else if (LowerExt(music) == ".mp3")
        Music.Reset(StreamLoad(music));
    else
        Music.Reset(MusicLoad(music));
    MusicSetVolume(Music.get(), theme.MusicVolume);
    MusicPlay(Music.get());
}

void TGameSession::Play(TSoundBank* bank)
{
    if (bank != nullptr)
        bank->PlayRandom();
}

void TGameSession::ReadKeys(TBat& bat, const TKeySet& keys, int32_t pad)
{
    const uint8_t buttons = Feed != nullptr ? Feed->NextButtons() : HeldButtons(keys, pad);
    if (Recorder)
        Recorder->Buttons(buttons);
    ApplyButtons(bat, buttons);
}

uint8_t TGameSession::HeldButtons(const TKeySet& keys, int32_t pad) const
{
    // The pad counts only while the game is active, like the keys.
    const TPadState held = SessionHost().AppActive() ? PadHeld(pad) : TPadState{};
    uint8_t b = 0;
    if (IsKeyDown(keys.down) || held.down)
        b |= ibDown;
    if (IsKeyDown(keys.up) || held.up)
        b |= ibUp;
    if (IsKeyDown(keys.left) || held.left)
        b |= ibLeft;
    if (IsKeyDown(keys.right) || held.right)
        b |= ibRight;
    if (IsKeyDown(keys.fire) || held.fire)
        b |= ibFire;
    return b;
}

void TGameSession::ApplyButtons(TBat& bat, uint8_t buttons)
{
    static_assert(ibUp == brUp && ibDown == brDown && ibLeft == brLeft && ibRight == brRight);
    bat.Input |= uint8_t(buttons & (brUp | brDown | brLeft | brRight));
    if ((buttons & ibFire) != 0 && Serve(bat, false))
        Served(bat);
}

void TGameSession::StartRecording(std::unique_ptr<IReplayRecorder> recorder)
{
    Recorder = std::move(recorder);
}

TReplayStart TGameSession::ReplayStart() const
{
    TReplayStart s;
    s.Random = StartRandom;
    s.Setup.Config = PlayField ? PlayField->Config : TGameConfig{};
    s.Setup.Court = BackgroundCourt;
    s.SoundCourt = SoundCourt;
    return s;
}

TReplayEnd TGameSession::ReplayEnd() const
{
    TReplayEnd e;
    if (!PlayField)
        return e;
    e.LeftName = LeftScore->Text;
    e.RightName = RightScore->Text;
    e.LeftPoints = LeftScore->Value;
    e.RightPoints = RightScore->Value;
    e.Hash = MatchStateHash(*PlayField, e.LeftPoints, e.RightPoints, Over);
    return e;
}

void TGameSession::Served(TBat& bat)
{
    (void)bat;
    LeftScore->SlideOut();
    RightScore->SlideOut();
}

void TGameSession::BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind)
{
    (void)ball;
    (void)face;
    TSoundBank* sideHit = bat.Side == 0 ? LeftHitBank : RightHitBank;
    switch (kind) {
    case hkNormal:
        Play(sideHit);
        break;
    case hkSpin:
        // A court without spin sounds still sounds the hit.
        Play(SpinBank != nullptr && SpinBank->Count() > 0 ? SpinBank : sideHit);
        break;
    case hkSmash:
        Play(sideHit);
        Play(SmashBank);
        break;
    case hkTopBottom:
        Play(FumbleBank);
        break;
    default:
        break;
    }
}

bool TGameSession::BallAtBorder(TBall& ball, uint8_t border)
{
    if (border == bdTop || border == bdBottom) {
        SoundBorder(ball.Position.x, Length(ball.Velocity), ball.MinSpeed);
        return true;
    }
    SoundPoint(PlayField->RallyCount);
    PointScored(border);
    return false;
}

void TGameSession::SoundBorder(float x, float speed, float minSpeed)
{
    if (BorderBank != nullptr) {
        BorderBank->SetPan(BorderPan(x));
        BorderBank->SetFrequency(BorderFrequency(speed, minSpeed, Settings.AudioFrequency));
    }
    Play(BorderBank);
}

void TGameSession::SoundPoint(int32_t n)
{
    Play(ScoreBank);
    if (n >= kLongBall3Rally)
        Play(LongBall3Bank);
    else if (n >= kLongBall2Rally)
        Play(LongBall2Bank);
    else if (n >= kLongBall1Rally)
        Play(LongBall1Bank);
    else if (n == 0)
        Play(AceBank);
}

void TGameSession::PointScored(int32_t side)
{
    if (side == psRightWon)
        RightScore->SetValue(RightScore->Value + 1);
    else if (side == psLeftWon)
        LeftScore->SetValue(LeftScore->Value + 1);
    LeftScore->SlideIn();
    RightScore->SlideIn();
    TestForWinner();
}

TBat& TGameSession::NewThemedBat(uint8_t side, bool alt)
{
    TBat& bat = PlayField->NewBat(side);
    if (alt)
        PaintBat(bat, Theme.BatAltColor, Theme.BatAltEdgeColor, Theme.BatTransparent);
    else
        PaintBat(bat, Theme.BatColor, Theme.BatEdgeColor, Theme.BatTransparent);
    return bat;
}

TBall& TGameSession::NewThemedBall()
{
    TBall& ball = PlayField->NewBall();
    ball.BaseColor = Theme.BallColor;
    ball.SpinColor = Theme.BallSpincolor;
    ball.SetColor(Theme.BallColor);
    return ball;
}

void TGameSession::TestForWinner()
{
    // The right board is tested first; no two-point lead is needed.
    const int32_t toWin = PlayField->Config.PointsToWin;
    TScore* winner = nullptr;
    if (RightScore->Value >= toWin)
        winner = RightScore.get();
    else if (LeftScore->Value >= toWin)
        winner = LeftScore.get();
    if (winner != nullptr) {
        MessageBoard->SetText(winner->Text + " Won");
        Over = true;
        MessageBoard->SlideIn();
    }
}

void TGameSession::Frame(float dt)
{
    // The kind of match has run this frame's physics and rules.
    if (Recorder)
        Recorder->EndFrame(dt, *this);
    GlideBoardsAndDraw(dt);
}

void TGameSession::GlideBoardsAndDraw(float dt)
{
    StepBoard(*LeftScore, dt);
    StepBoard(*RightScore, dt);
    StepBoard(*MessageBoard, dt);
    DrawScene();
}

void TGameSession::DrawScene()
{
    // The court is the backdrop: after the first frame it is restored only
    // where the last frame's ball, bats and boards were (FrameRegions.h), so
    // every kind of match draws by regions without code of its own.
    DrawBackdrop(Background);
    LeftScore->Draw();
    RightScore->Draw();
    PlayField->Draw();
    if (Over)
        MessageBoard->Draw();
}

void TGameSession::ShowPaused()
{
    if (!PlayField || !LeftScore)
        return; // a network match not built yet: its status line stays
    DrawScene();
    DrawPausedCaption();
    pausedExposures_ = WindowExposures;
    SessionHost().Present();
}

void TGameSession::PausedIdle()
{
    if (WindowExposures != pausedExposures_)
        ShowPaused();
}

void TGameSession::DrawPausedCaption()
{
    const uint32_t color = Theme.GUIFontColor;
    if (!PausedCaption) {
        TTextFont font{.Name = "Arial Black", .Size = 14, .Bold = true, .Color = color};
        int32_t w = 0, h = 0;
        TextExtent(font, kPausedText, w, h);
        const int32_t margin = 10; // px of plate around the letters
        pausedW_ = w + 2 * margin;
        pausedH_ = h + margin;
        if (w <= 0 || !CreateSurface(PausedCaption, pausedW_, pausedH_))
            return;
        // Keyed as the boards are, so its letters are drawn as crisply as
        // theirs; the key colour itself is covered by the plate. Black and
        // white are the same in both colour orders.
        FillSurface(PausedCaption, TScore::kKeyColor);
        SetColorKey(PausedCaption, TScore::kKeyColor);
        FillSurface(PausedCaption, HaloColorFor(color));
        WriteTextFont(PausedCaption, kPausedText, pausedW_ / 2, margin / 2, font, AlignCenter);
    }
    DrawSurface(PausedCaption, (kCourtWidth - pausedW_) / 2, (kCourtHeight - pausedH_) / 2);
}

void TGameSession::KeyDown(uint16_t key)
{
    switch (key) {
    case vk::Return:
        if (Over)
            Terminate(result::Exit);
        break;
    case vk::Pause:
        SetPaused(!IsPaused());
        if (IsPaused())
            ShowPaused();
        break;
    case vk::Escape:
        Terminate(result::Exit);
        break;
    default:
        break;
    }
}

} // namespace rkt2
