#pragma once
// The main menu's keyboard controls: a line of text that Enter activates
// (TLabel), a title with one choice out of a list that Left and Right change
// (TSelector), a title with a line of editable text (TLabelWriter), and one
// page of them (TControlManager) with the focused entry, its blinking title
// and the ball picture beside it.
//
// There is no mouse: the page's owner hands each key-down and typed character
// to the focused control after handling Up, Down and its own keys. Everything
// is drawn onto the back buffer with the shared font, once per frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Surfaces.h"
#include "sim/QRVector2D.h"

namespace rkt2 {

class TControl;
using TNotifyEvent = std::function<void(TControl& sender)>;

// Colours of the controls are text colours, 0x00BBGGRR.
constexpr uint32_t kMenuYellow = 0x0000FFFF;
constexpr uint32_t kMenuGreen = 0x00008800;
constexpr uint32_t kMenuMagenta = 0x00FF00FF;

// Longest name an entry takes: the network records carry 128 characters.
constexpr size_t kMaxEntryLength = 128;

// Width of the halo around the menu's letters, px.
constexpr int32_t kTextHalo = 3;

class TControl {
  public:
    virtual ~TControl() = default;

    // Sets Focused and starts the blink phase afresh.
    virtual void SetFocused(bool value);
    // Enter fires OnEnter; other keys do nothing here.
    virtual void KeyDown(uint16_t key);
    virtual void KeyPress(uint8_t ch);
    // Blits Image at the truncated Position.
    virtual void Draw();
    // Appends what Draw would show, as text: two equal looks are drawn as the
    // same pixels, so a frame whose look did not change need not be drawn.
    virtual void AppendLook(std::string& look) const;

    // Stores the size and makes Image anew at it.
    void Resize(int32_t width, int32_t height);

    bool Focused = false;
    TSurface Image; // the controls of the menu draw text instead and leave it empty
    int32_t Width = 0, Height = 0;
    bool Blink = false; // written by the page every frame while focused
    TVector2D Velocity; // px/s, last step of a glide
    TVector2D Target;   // where a glide ends
    TVector2D Position; // top-left corner of the text, screen pixels
    TNotifyEvent OnEnter;
};

// The style of a control's font; underline and strike-out are not drawn by
// the text layer and no control asks for them.
struct TFontStyle {
    bool Bold = true;
    bool Italic = false;
};

class TLabel : public TControl {
  public:
    TLabel(const std::string& caption, uint32_t color, uint32_t focusColor);

    void SetFocused(bool value) override;
    // The caption in FocusColor while Focused and Blink, else in Color.
    void Draw() override;
    void AppendLook(std::string& look) const override;
    void SetCaption(const std::string& text) { Caption = text; }

    uint32_t Color = 0;
    uint32_t FocusColor = 0;
    std::string Caption;
    std::string FontName = "Arial Black";
    int32_t FontSize = 14; // points
    TFontStyle FontStyle;

  protected:
    void DrawTitle();
    void AppendTitleLook(std::string& look, bool blink) const;
    // The title's colour with the blink at `blink` (drawing and look alike).
    uint32_t TitleColor(bool blink) const;
};

class TSelector : public TLabel {
  public:
    TSelector(const std::string& caption, uint32_t color, uint32_t focusColor);

    // Enter as TControl; Left and Right step ChoiceIndex with wrap-around and
    // fire OnChange (also with a single choice). With no choices Left leaves
    // -1 and Right leaves 0.
    void KeyDown(uint16_t key) override;
    // The title; below it (y + 25) the shown choice, when there is one.
    void Draw() override;
    void AppendLook(std::string& look) const override;

    // True when ChoiceIndex names one of the choices.
    bool HasChoice() const { return ChoiceIndex >= 0 && size_t(ChoiceIndex) < Choices.size(); }
    // The shown choice, or "" when none is shown.
    std::string Choice() const { return HasChoice() ? Choices[size_t(ChoiceIndex)] : std::string(); }

    // The shown choice's colour.
    uint32_t ShownChoiceColor() const { return Focused ? ChoiceFocusColor : ChoiceColor; }

    std::vector<std::string> Choices;
    uint32_t ChoiceColor = 0;
    uint32_t ChoiceFocusColor = 0;
    int32_t ChoiceIndex = 0; // -1: nothing shown
    TNotifyEvent OnChange;
};

// A title and a line of text. Enter toggles editing; while editing, typed
// characters are appended and Backspace removes the last one. The text is
// held to MaxLength characters, and a character the value's font cannot draw
// is skipped rather than shown as a box.
class TLabelWriter : public TLabel {
  public:
    using TLabel::TLabel;

    void SetFocused(bool value) override;
    void KeyDown(uint16_t key) override;
    void KeyPress(uint8_t ch) override;
    void Draw() override;
    void AppendLook(std::string& look) const override;

    // Sets Text, cut to MaxLength.
    void SetText(const std::string& text);
    // The value line as drawn: Text, with "|" after it while focused, cut to
    // kValueWidth. While editing the end stays in view and the bound reached
    // is shown (kFullMark); a cut is marked with kCutMark.
    std::string ShownValue() const;
    // The font of the value line.
    static TTextFont ValueFont();
    // The value line's colour: green while editing, the focus colour while focused.
    uint32_t ValueColor() const;

    uint32_t TextColor = 0;
    uint32_t TextFocusColor = 0;
    bool Editing = false;
    std::string Text;
    size_t MaxLength = kMaxEntryLength;

    // Widest value line, px: from the item's x (100) to the bats picture (455).
    static constexpr int32_t kValueWidth = 340;
    static constexpr const char* kCutMark = "..";
    static constexpr const char* kFullMark = "  (full)";
};

// One page: the controls in focus order (owned), the focused one, the ball
// beside it and the blink clock.
class TControlManager {
  public:
    // Loads the ball picture; a picture that cannot be read raises EPictureError.
    TControlManager();

    TControl& Add(std::unique_ptr<TControl> control);
    TLabel& AddLabel(const std::string& caption, float x, float y);
    TSelector& AddSelector(const std::string& caption, float x, float y);
    TLabelWriter& AddTextEntry(const std::string& caption, float x, float y);

    size_t Count() const { return controls_.size(); }
    TControl& operator[](size_t i) const { return *controls_[i]; }
    // The focused control; nullptr on an empty page.
    TControl* Focused() const;

    void FocusNext();
    void FocusPrevious();
    // Moves the focus to `index` as FocusNext does (the blink restarts).
    void SetFocus(int32_t index);

    // Steps the blink clock by dt seconds and draws every control, the
    // focused one with the ball 40 px to its left: Step, then DrawControls.
    void Draw(float dt);
    void Step(float dt);
    void DrawControls();
    // What DrawControls would show, as text (see TControl::AppendLook).
    void AppendLook(std::string& look) const;

    int32_t FocusIndex = 0;
    TSurface BallImage;   // 32 x 32, magenta transparent
    float BlinkTimer = 0; // s

    // Length of a blink cycle's start and its bright part.
    static constexpr float kBlinkCycle = 0.34f;  // s
    static constexpr float kBlinkBright = 0.25f; // s: bright while the timer is above this

  private:
    std::vector<std::unique_ptr<TControl>> controls_;
};

} // namespace rkt2
