#pragma once
// The main menu: a framed 640 x 480 page with two pages of controls (the main
// page and the options page), a gliding message of the day and the menu
// music. It ends with the result code that tells the top-level loop what to
// start (12 + the multi-player choice, 16 + the opponent, 0 Exit, 1 closed).
//
// Design note
// - The menu edits part of the user settings in memory and writes
//   "Settings.ini" when it is destroyed, so the shown choices are kept however
//   the menu was left. A file that cannot be written is reported, never thrown
//   out of the destructor.
// - Music: the configured track plays first (from the first frame after the
//   sound has started, when the menu came first), then the following tracks of the
//   music folder in list order. The end of a track reaches TrackEnded on the
//   game's thread, through the audio layer's polling; nothing here is touched
//   from another thread.
// - Extra screens (credits, and after ten idle seconds or Space the demo, the
//   backstage or the champion screen) run nested inside the menu's own key or
//   frame handling; a window closed inside them ends the menu with 1.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/uSession.h"
#include "audio/Audio.h"
#include "gfx/Surfaces.h"
#include "menu/uMenuControls.h"

namespace rkt2 {

// The sessions the menu runs inside itself.
enum class TMenuScreen { Demo = 0, Backstage = 1, Champion = 2, Credits = 3, Replays = 4 };

class TMenuSession : public TSession {
  public:
    // Builds the page and starts the configured track. A menu picture that
    // cannot be read raises EPictureError. The random generator is seeded from
    // the clock, or from `seed` when one is given (repeatable runs).
    explicit TMenuSession(std::optional<uint64_t> seed = std::nullopt);
    // Saves the choices into the settings, writes "Settings.ini", stops the music.
    ~TMenuSession() override;

    void Frame(float dt) override;
    void KeyDown(uint16_t key) override;
    void KeyPress(uint8_t ch) override;

    // Plays track `index` of MusicFiles (ignored outside the list); does not
    // move PlaylistPos.
    void PlayTrack(int32_t index);
    // A track has ended: the next track of the playlist plays, wrapping at the
    // end. Tracks that cannot be played are skipped, at most once round the list.
    void TrackEnded();
    // The message of the day: the built-in line or a line of "menu_motd.txt",
    // at random, made drawable (characters the font lacks dropped) and cut to
    // what fits on the page.
    std::string PickMessage();
    // One of the demo, the backstage and the champion screen at random, nested.
    void RunIdleScreen();

    // The pages.
    TControlManager MainPage;
    TControlManager OptionsPage;
    uint8_t Page = 0; // 0 main page, 1 options page
    TControlManager& ShownPage() { return Page == 0 ? MainPage : OptionsPage; }
    const TControlManager& ShownPage() const { return Page == 0 ? MainPage : OptionsPage; }

    // The items that the menu reads back (owned by their pages).
    TSelector* SinglePlayer = nullptr;
    TSelector* MultiPlayer = nullptr;
    TSelector* CourtTheme = nullptr;
    TSelector* PhysicsSetup = nullptr;
    TSelector* MenuMusic = nullptr;
    TLabelWriter* Name1 = nullptr;
    TLabelWriter* Name2 = nullptr;

    std::unique_ptr<TLabel> MessageLabel; // never focused

    TAudioHandle MusicChannel = 0;       // 0 when no track plays
    int32_t PlaylistPos = -1;            // -1: the configured track was not found
    int32_t PlayingTrack = -1;           // index of the track last started, -1 none
    std::vector<std::string> MusicFiles; // file names, parallel to MenuMusic's choices

    float IdleTime = 0;      // s since the last key-down
    uint64_t HeldFrames = 0; // frames that kept the last picture instead of drawing it

    // Seconds without a key-down after which an extra screen starts.
    static constexpr float kIdleSeconds = 10.0f;
    // The message glides this fraction of its remaining way per second.
    static constexpr float kGlideRate = 5.0f;
    // Widest message, px: from its resting x to the inside of the page's frame.
    static constexpr int32_t kMessageWidth = 560;
    // Longest the menu rests between two frames while nothing changes on
    // screen (a key still wakes it at once): a signal to end is seen within it.
    static constexpr float kMaxQuietSeconds = 0.1f;

    // How long, from the frame just made, nothing on the page will change
    // unless a key comes: 0 while the message glides.
    uint32_t QuietMs() const;

  protected:
    // Creates, runs and frees the session of `screen` and answers its result.
    // Tests override it to watch which screen was chosen.
    virtual int32_t RunScreen(TMenuScreen screen);

  private:
    struct TPicture {
        TSurface surface;
        int32_t x, y;
    };
    void LoadPictures();
    void DrawPage();
    void BuildMainPage();
    void BuildOptionsPage();
    void LoadMusicList();
    void ChangeCourt();
    void ShowOptions();
    void RunNested(TMenuScreen screen);
    void StopMusic();
    void SaveChoices();

    std::optional<uint64_t> seed_;
    TSurface background_;
    std::vector<TPicture> pictures_; // in drawing order; empty once drawn into background_
    std::string look_, drawnLook_;   // what this frame shows and what the last drawn one showed
    uint64_t drawnFrame_ = 0;        // the display's frame count when the menu last drew or held
    bool musicWaiting_ = false;      // the configured track waits for the sound to start
};

// The lines of a message-of-the-day file (at most its first 256 KiB; none when
// it is missing or not a regular file).
std::vector<std::string> ReadMotdLines(const std::string& fileName);
// What of a message line can be shown: the characters the menu's font draws,
// cut to the page's width (TMenuSession::kMessageWidth).
std::string MotdDrawable(const std::string& line);

} // namespace rkt2
