#include "uMenuSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "app/AppWindow.h"
#include "app/DirTravel.h"
#include "app/FileIo.h"
#include "app/Random.h"
#include "app/VirtualKeys.h"
#include "app/uConsts.h"
#include "app/uSettings.h"
#include "app/uUserSettings.h"
#include "app/utils.h"
#include "gfx/Display.h"
#include "gfx/uGraphicDef.h"
#include "match/uDemoSession.h"
#include "match/uOpponents.h"
#include "menu/uReplayList.h"
#include "screens/uBackstage.h"
#include "screens/uCredits.h"
#include "screens/uVQRsession.h"

namespace rkt2 {

namespace {

constexpr float kItemX = 100; // px: every item's title starts here

const char* const kBuiltInMessage = "..Back with a Grand Slam";
// Enough for any list of tips; a larger file is read only this far, so a huge
// or endless file cannot stall the menu.
constexpr size_t kMaxMotdBytes = 256 * 1024;

const std::vector<std::string> kMultiPlayer = {"Two Players on this machine", "Host Double Network Match",
                                               "Host Single Network Match", "Join Network Match"};

// The position of `name` in `list` without regard to case, or -1.
int32_t IndexOf(const std::vector<std::string>& list, const std::string& name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (SameText(list[i], name))
            return int32_t(i);
    return -1;
}

// A file name cut before its first '.' ("Centre Court.xm" -> "Centre Court").
std::string BaseName(const std::string& fileName)
{
    return fileName.substr(0, fileName.find('.'));
}

TTextFont MessageFont()
{
    return TTextFont{.Name = "Arial", .Size = 10, .Bold = true};
}

} // namespace

TMenuSession::TMenuSession(std::optional<uint64_t> seed) : seed_(seed)
{
    // 1-2. The white page and its pictures.
    LoadPictures();

    // 3. The message glides in from the right edge.
    MessageLabel = std::make_unique<TLabel>(PickMessage(), 0x00006600, 0);
    MessageLabel->FontName = "Arial";
    MessageLabel->FontSize = 10;
    MessageLabel->FontStyle = TFontStyle{.Bold = true};
    MessageLabel->Position = TVector2D{650, 90};
    MessageLabel->Target = TVector2D{50, 90};

    // 4-5. The pages.
    BuildMainPage();
    BuildOptionsPage();

    // 6. The configured track; when the sound is not started yet (the game
    // starts it once the first frame is on screen), as soon as it is.
    if (AudioActive())
        PlayTrack(PlaylistPos);
    else
        musicWaiting_ = true;
}

TMenuSession::~TMenuSession()
{
    SaveChoices();
    // The player's choices could not be kept: said once, and the menu goes on.
    SaveUserSettingsOrSay();
    StopMusic();
}

void TMenuSession::LoadPictures()
{
    CreateSurface(background_, 640, 480);
    if (background_)
        FillSurface(background_, 0xFFFFFF);
    // The page covers the whole frame: no clear before it.
    NoClear = static_cast<bool>(background_);
    struct {
        const char* name;
        int32_t x, y;
        bool whiteKey;
    } const layout[] = {
        {"menu_hdr2.jpg", 25, 15, false},         {"menu_bats.jpg", 455, 140, false},
        {"frame_UpperLeft.bmp", 0, 0, true},      {"frame_Top.jpg", 64, 0, false},
        {"frame_UpperRight.bmp", 575, 0, true},   {"frame_Right.jpg", 627, 65, false},
        {"frame_LowerRight.bmp", 568, 401, true}, {"frame_Bottom.jpg", 62, 456, false},
        {"frame_LowerLeft.bmp", 0, 406, false},   {"frame_Left.jpg", 0, 63, false},
        {"menu_Court.jpg", 38, 109, false},
    };
    pictures_.reserve(std::size(layout));
    for (const auto& p : layout) {
        TPicture pic{{}, p.x, p.y};
        // A picture that cannot be read raises; the program's entry reports it.
        LoadPicture(pic.surface, MenuPath + p.name);
        if (pic.surface && p.whiteKey)
            SetColorKey(pic.surface, 0xFFFFFF);
        pictures_.push_back(std::move(pic));
    }
    // The page and its frame never move: put them together once, so a frame
    // copies one picture instead of eleven (kept apart only if that fails).
    if (!background_)
        return;
    for (const TPicture& p : pictures_)
        if (DrawSurfaceOnto(background_, p.surface, p.x, p.y) != 0)
            return;
    pictures_.clear();
}

void TMenuSession::BuildMainPage()
{
    SinglePlayer = &MainPage.AddSelector("SinglePlayer", kItemX, 120);
    for (const TOpponent& o : kOpponents)
        SinglePlayer->Choices.push_back(OpponentMenuText(o));
    SinglePlayer->ChoiceIndex = (Settings.AI >= 0 && Settings.AI < kOpponentLevels) ? Settings.AI : 0;
    SinglePlayer->OnEnter = [this](TControl&) {
        Settings.AI = SinglePlayer->ChoiceIndex;
        Terminate(result::Opponent1 + SinglePlayer->ChoiceIndex);
    };

    MultiPlayer = &MainPage.AddSelector("MultiPlayer", kItemX, 175);
    MultiPlayer->Choices = kMultiPlayer;
    MultiPlayer->ChoiceIndex = (Settings.Multi >= 0 && Settings.Multi <= 3) ? Settings.Multi : 0;
    MultiPlayer->OnEnter = [this](TControl&) { Terminate(result::TwoPlayers + MultiPlayer->ChoiceIndex); };

    CourtTheme = &MainPage.AddSelector("Court Theme", kItemX, 225);
    CourtTheme->Choices = CourtNames();
    const int32_t court = IndexOf(CourtTheme->Choices, Settings.court);
    CourtTheme->ChoiceIndex = court >= 0 ? court : 0;
    // A court that is not there (none chosen yet, or removed) would give a
    // match without a court while the menu shows one: the shown one counts.
    if (court < 0 && CourtTheme->HasChoice())
        Settings.court = CourtTheme->Choice();
    CourtTheme->OnEnter = [](TControl& c) { c.KeyDown(vk::Left); };
    CourtTheme->OnChange = [this](TControl&) { ChangeCourt(); };

    MainPage.AddLabel("Options", kItemX, 285).OnEnter = [this](TControl&) { ShowOptions(); };
    MainPage.AddLabel("Credits", kItemX, 335).OnEnter = [this](TControl&) { RunNested(TMenuScreen::Credits); };
    MainPage.AddLabel("Exit", kItemX, 390).OnEnter = [this](TControl&) { Terminate(result::Exit); };

    MainPage.FocusIndex = 0;
    SinglePlayer->SetFocused(true);
}

void TMenuSession::BuildOptionsPage()
{
    PhysicsSetup = &OptionsPage.AddSelector("Physics Setup", kItemX, 120);
    PhysicsSetup->Choices = ConfigNames();
    const int32_t config = IndexOf(PhysicsSetup->Choices, Settings.Userconfig);
    PhysicsSetup->ChoiceIndex = config >= 0 ? config : 0;
    PhysicsSetup->OnEnter = [](TControl& c) { c.KeyDown(vk::Left); };
    PhysicsSetup->OnChange = [this](TControl&) {
        if (PhysicsSetup->HasChoice())
            Settings.Userconfig = PhysicsSetup->Choice();
    };

    MenuMusic = &OptionsPage.AddSelector("Menu Music", kItemX, 175);
    LoadMusicList();
    MenuMusic->OnEnter = [this](TControl&) {
        if (!MenuMusic->HasChoice())
            return;
        PlayTrack(MenuMusic->ChoiceIndex);
        Settings.music = MenuMusic->Choice();
    };

    // The names sit higher than they once did, so that "Replays" has a row of
    // its own between them and "Back", as far from each as the others are.
    Name1 = &OptionsPage.AddTextEntry("Network 1st Name", kItemX, 230);
    Name1->SetText(Settings.DoubleName1);
    Name2 = &OptionsPage.AddTextEntry("Network 2nd Name", kItemX, 285);
    Name2->SetText(Settings.DoubleName2);

    OptionsPage.AddLabel("Replays", kItemX, 340).OnEnter = [this](TControl&) { RunNested(TMenuScreen::Replays); };
    OptionsPage.AddLabel("Back", kItemX, 390).OnEnter = [this](TControl&) { Page = 0; };

    OptionsPage.FocusIndex = 0;
    PhysicsSetup->SetFocused(true);
}

void TMenuSession::LoadMusicList()
{
    // Every file of the folder is a choice; what cannot be played stays silent.
    ListFiles(DataPath + "Music/", "*", MusicFiles, false);
    for (const std::string& f : MusicFiles)
        MenuMusic->Choices.push_back(BaseName(f));
    PlaylistPos = IndexOf(MenuMusic->Choices, Settings.music);
    MenuMusic->ChoiceIndex = PlaylistPos;
}

std::vector<std::string> ReadMotdLines(const std::string& fileName)
{
    std::string text;
    if (!ReadRegularFile(ResolvePath(fileName), size_t(kMaxMotdBytes), text, TOverBound::TakeHead))
        return {};
    // Every line counts, empty ones too; a last line without its line break
    // is a line, a final line break starts none.
    const auto lines = SplitLines(text);
    return {lines.begin(), lines.end()};
}

// What of a line of the message file can be shown: the characters the font
// draws, cut to the page's width.
std::string MotdDrawable(const std::string& line)
{
    const TTextFont font = MessageFont();
    std::string out;
    for (char c : line) {
        // A character is at least a pixel wide, so longer text can never fit.
        if (out.size() >= size_t(TMenuSession::kMessageWidth))
            break;
        if (FontHasGlyph(font, uint8_t(c)))
            out += c;
    }
    int32_t w = 0, h = 0;
    TextExtent(font, out, w, h);
    if (w <= TMenuSession::kMessageWidth)
        return out;
    // The longest prefix that fits (widths grow with length).
    size_t lo = 0, hi = out.size();
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        TextExtent(font, out.substr(0, mid), w, h);
        if (w <= TMenuSession::kMessageWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    return out.substr(0, lo);
}

std::string TMenuSession::PickMessage()
{
    std::vector<std::string> lines{kBuiltInMessage};
    for (std::string& line : ReadMotdLines(MenuPath + "menu_motd.txt"))
        lines.push_back(std::move(line));
    if (seed_)
        RandSeed(*seed_);
    else
        Randomize();
    const int32_t pick = Random(65535) % int32_t(lines.size());
    return MotdDrawable(lines[size_t(pick)]);
}

void TMenuSession::PlayTrack(int32_t index)
{
    if (index < 0 || size_t(index) >= MusicFiles.size())
        return;
    const std::string path = DataPath + "Music/" + MusicFiles[size_t(index)];
    StopMusic();
    MusicChannel = LowerExt(path) == ".mp3" ? StreamLoad(path) : MusicLoad(path);
    if (MusicChannel == 0)
        return; // cannot be played: the menu stays silent
    SetEndOfTrackCallback(MusicChannel, [this](TAudioHandle) { TrackEnded(); });
    MusicPlay(MusicChannel);
    PlayingTrack = index;
}

void TMenuSession::TrackEnded()
{
    const auto count = int32_t(MusicFiles.size());
    // One round of the list at most: a folder of files that cannot be played
    // ends in silence instead of going round for ever.
    for (int32_t tries = 0; tries < count; ++tries) {
        PlaylistPos = (PlaylistPos + 1) % count;
        PlayTrack(PlaylistPos);
        if (MusicChannel != 0)
            return;
    }
}

void TMenuSession::StopMusic()
{
    if (MusicChannel != 0)
        MusicFree(MusicChannel);
    MusicChannel = 0;
    PlayingTrack = -1;
}

void TMenuSession::ChangeCourt()
{
    if (!CourtTheme->HasChoice())
        return;
    Settings.court = CourtTheme->Choice();
    TGraphicDef def;
    LoadCourtDef(CourtFolder(Settings.court) + "court.ini", def);
    if (def.DefaultConfig.empty())
        return;
    const int32_t config = IndexOf(PhysicsSetup->Choices, def.DefaultConfig);
    PhysicsSetup->ChoiceIndex = config >= 0 ? config : 0;
    Settings.Userconfig = def.DefaultConfig;
}

void TMenuSession::ShowOptions()
{
    Page = 1;
    OptionsPage.SetFocus(0);
}

int32_t TMenuSession::RunScreen(TMenuScreen screen)
{
    switch (screen) {
    case TMenuScreen::Demo: {
        TDemoSession s;
        return s.Run();
    }
    case TMenuScreen::Backstage: {
        TBackStageSession s;
        return s.Run();
    }
    case TMenuScreen::Champion: {
        TVQRSession s;
        return s.Run();
    }
    case TMenuScreen::Credits: {
        TCreditSession s;
        return s.Run();
    }
    case TMenuScreen::Replays: {
        TReplayListSession s(ReplaysFolder(), [this] { DrawPage(); });
        return s.Run();
    }
    }
    return result::Exit;
}

void TMenuSession::RunNested(TMenuScreen screen)
{
    const int32_t r = RunScreen(screen);
    if (r == result::WindowClosed)
        Terminate(result::WindowClosed);
    // A screen with music of its own stops ours; the menu's track goes on.
    if (MusicChannel != 0 && !MusicIsPlaying(MusicChannel))
        MusicPlay(MusicChannel);
}

void TMenuSession::RunIdleScreen()
{
    RunNested(TMenuScreen(Random(3)));
}

void TMenuSession::SaveChoices()
{
    Settings.Multi = MultiPlayer->ChoiceIndex;
    Settings.DoubleName1 = Name1->Text;
    Settings.DoubleName2 = Name2->Text;
    Settings.AI = SinglePlayer->ChoiceIndex;
}

void TMenuSession::DrawPage()
{
    DrawBackdrop(background_);
    for (const TPicture& p : pictures_)
        DrawSurface(p.surface, p.x, p.y);
}

void TMenuSession::Frame(float dt)
{
    if (musicWaiting_ && AudioActive()) {
        musicWaiting_ = false;
        PlayTrack(PlaylistPos);
    }

    // 1. Ten seconds without a key: an extra screen.
    if (IdleTime >= kIdleSeconds) {
        RunIdleScreen();
        IdleTime = 0;
    } else {
        IdleTime += dt;
    }

    // 2. The focus blinks; the message glides toward its target, a fixed
    // share of the way per second.
    ShownPage().Step(dt);
    TLabel& m = *MessageLabel;
    Subtract(m.Target, m.Position, m.Velocity);
    Scale(m.Velocity, kGlideRate);
    TVector2D step;
    Scaled(m.Velocity, step, dt);
    AddTo(m.Position, step);

    // 3. At rest the page looks the same for most frames (the message stops
    // gliding, the focus blinks a few times a second): such a frame keeps the
    // last picture instead of drawing it again.
    look_.clear();
    look_ += char('0' + Page);
    ShownPage().AppendLook(look_);
    m.AppendLook(look_);
    if (look_ == drawnLook_ && HoldLastFrame(background_.get(), drawnFrame_)) {
        drawnFrame_ = FrameRegions().Frames();
        ++HeldFrames;
        RestMs = QuietMs();
        return;
    }
    drawnLook_.swap(look_);

    // 4. The page and its frame (one picture once they are put together), the
    // controls, the message.
    DrawPage();
    ShownPage().DrawControls();
    m.Draw();
    drawnFrame_ = FrameRegions().Frames();
}

uint32_t TMenuSession::QuietMs() const
{
    // A message still gliding moves every frame.
    const TLabel& m = *MessageLabel;
    if (std::fabs(m.Target.x - m.Position.x) > 0.5f || std::fabs(m.Target.y - m.Position.y) > 0.5f)
        return 0;
    float quiet = kIdleSeconds - IdleTime; // then an extra screen starts
    const TControlManager& page = ShownPage();
    if (page.Focused() != nullptr) {
        // The focus turns dim when its blink clock passes the bright part,
        // and bright again the frame after the clock has run out.
        const float t = page.BlinkTimer;
        quiet =
            std::min(quiet, t > TControlManager::kBlinkBright ? t - TControlManager::kBlinkBright : std::max(t, 0.0f));
    }
    quiet = std::min(quiet, kMaxQuietSeconds);
    return quiet > 0 ? uint32_t(quiet * 1000.0f) : 0;
}

void TMenuSession::KeyDown(uint16_t key)
{
    IdleTime = 0;
    switch (key) {
    case vk::Escape:
        if (Page == 1)
            Page = 0;
        else
            Terminate(result::Exit);
        return;
    case vk::Space:
        IdleTime = kIdleSeconds;
        return;
    case vk::Up:
        ShownPage().FocusPrevious();
        return;
    case vk::Down:
        ShownPage().FocusNext();
        return;
    default:
        if (TControl* c = ShownPage().Focused())
            c->KeyDown(key);
        return;
    }
}

void TMenuSession::KeyPress(uint8_t ch)
{
    if (TControl* c = ShownPage().Focused())
        c->KeyPress(ch);
}

} // namespace rkt2
