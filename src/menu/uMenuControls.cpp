/*
 * Implements the menu's text controls and the page that holds them. The page moves the focus and
 * runs one blink clock, whose state Step writes into the focused control; the controls only turn
 * focus, blink and their own text into colours and lines on the back buffer. Each kind of control
 * has a Draw and an AppendLook that must agree: whatever changes the pixels has to enter the look,
 * or an owner that skips unchanged frames would leave an old picture standing. For a current look,
 * Step has to run before AppendLook.
 */
#include "uMenuControls.h"

#include "app/VirtualKeys.h"
#include "app/uConsts.h"

namespace rkt2 {

namespace {

// The second line of selectors and entries: 25 px below the title.
constexpr int32_t kValueLineOffset = 25; // px

void UseFont(const std::string& name, int32_t size, const TFontStyle& style)
{
    TextFont.Name = name;
    TextFont.Size = size;
    TextFont.Bold = style.Bold;
    TextFont.Italic = style.Italic;
}

// Numbers and texts of a look, each closed so that no two differ only in
// where one field ends.
void Put(std::string& look, int64_t n)
{
    look += std::to_string(n);
    look += ';';
}

// The length goes first, so a text containing ';' cannot be mistaken for the end of a field: "a;b"
// becomes "3;a;b".
void Put(std::string& look, const std::string& text)
{
    Put(look, int64_t(text.size()));
    look += text;
}

void UseValueFont()
{
    UseFont("Arial", 10, TFontStyle{.Bold = true});
}

// Every text of the menu stands on a halo of black or white, whichever sets
// its colour apart: yellow on the pale page would hardly show.
void WriteMenuText(const std::string& text, int32_t x, int32_t y, uint32_t color)
{
    WriteTextHalo(BackBuffer, text, x, y, color, HaloColorFor(color), kTextHalo, AlignLeft);
}

int32_t ValueWidth(const std::string& text)
{
    int32_t w = 0, h = 0;
    TextExtent(TLabelWriter::ValueFont(), text, w, h);
    return w;
}

// The longest n such that fits(n) holds (fits is true for 0 and shrinks with n).
size_t LongestFitting(size_t most, const std::function<bool(size_t)>& fits)
{
    size_t lo = 0, hi = most;
    while (lo < hi) {
        // Rounding up makes every round shrink the range; rounded down, lo = 0 and hi = 1 would
        // give mid = 0 and loop for ever. With most = 5 and 3 fitting, mid is 3 (fits), then 4
        // (does not), and 3 is returned.
        const size_t mid = (lo + hi + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

} // namespace

// --- TControl ---------------------------------------------------------------

void TControl::SetFocused(bool value)
{
    Focused = value;
    Blink = false;
}

void TControl::KeyDown(uint16_t key)
{
    if (key == vk::Return && OnEnter)
        OnEnter(*this);
}

void TControl::KeyPress(uint8_t) {}

void TControl::Draw()
{
    DrawSurface(Image, TruncX(Position), TruncY(Position), Width, Height);
}

void TControl::AppendLook(std::string& look) const
{
    // The picture counts by its address, so new pixels painted into the same surface do not change
    // the look.
    Put(look, reinterpret_cast<intptr_t>(Image.get()));
    Put(look, TruncX(Position));
    Put(look, TruncY(Position));
    Put(look, Width);
    Put(look, Height);
}

void TControl::Resize(int32_t width, int32_t height)
{
    Width = width;
    Height = height;
    CreateSurface(Image, width, height);
}

// --- TLabel -----------------------------------------------------------------

TLabel::TLabel(const std::string& caption, uint32_t color, uint32_t focusColor)
    : Color(color), FocusColor(focusColor), Caption(caption)
{
    // The control's own image is never drawn by the menu's controls, so it is
    // not made; only its size is kept.
    Width = 200;
    Height = 30;
}

void TLabel::SetFocused(bool value)
{
    // Setting the same state again leaves Blink as it is, so the title does not flicker.
    if (value == Focused)
        return;
    TControl::SetFocused(value);
}

void TLabel::DrawTitle()
{
    UseFont(FontName, FontSize, FontStyle);
    WriteMenuText(Caption, TruncX(Position), TruncY(Position), TitleColor(Blink));
}

void TLabel::Draw()
{
    DrawTitle();
}

uint32_t TLabel::TitleColor(bool blink) const
{
    // Blink alone is not enough: a control without the focus keeps its plain colour whatever its
    // Blink says.
    return (blink && Focused) ? FocusColor : Color;
}

void TLabel::AppendTitleLook(std::string& look, bool blink) const
{
    Put(look, FontName);
    Put(look, FontSize);
    Put(look, int64_t(FontStyle.Bold) << 1 | int64_t(FontStyle.Italic));
    Put(look, Caption);
    Put(look, TruncX(Position));
    Put(look, TruncY(Position));
    Put(look, TitleColor(blink));
}

void TLabel::AppendLook(std::string& look) const
{
    AppendTitleLook(look, Blink);
}

// --- TSelector --------------------------------------------------------------

TSelector::TSelector(const std::string& caption, uint32_t color, uint32_t focusColor)
    : TLabel(caption, color, focusColor)
{
    Width = 200;
    Height = 60;
}

void TSelector::KeyDown(uint16_t key)
{
    // OnEnter is handled by TControl; the index changes before OnChange fires, so the handler sees
    // the new choice.
    TControl::KeyDown(key);
    const auto count = int32_t(Choices.size());
    if (key == vk::Left) {
        --ChoiceIndex;
        // With three choices, Left from 0 gives 2. From -1, nothing shown, Left also lands on the
        // last choice and Right on the first.
        if (ChoiceIndex < 0)
            ChoiceIndex = count - 1;
        if (OnChange)
            OnChange(*this);
    } else if (key == vk::Right) {
        ++ChoiceIndex;
        if (ChoiceIndex >= count)
            ChoiceIndex = 0;
        if (OnChange)
            OnChange(*this);
    }
}

void TSelector::Draw()
{
    TLabel::Draw();
    if (!HasChoice())
        return;
    UseValueFont();
    WriteMenuText(Choice(), TruncX(Position), TruncY(Position) + kValueLineOffset, ShownChoiceColor());
}

void TSelector::AppendLook(std::string& look) const
{
    TLabel::AppendLook(look);
    if (!HasChoice())
        return;
    Put(look, Choice());
    Put(look, ShownChoiceColor());
}

// --- TLabelWriter -----------------------------------------------------------

TTextFont TLabelWriter::ValueFont()
{
    return TTextFont{.Name = "Arial", .Size = 10, .Bold = true};
}

void TLabelWriter::SetFocused(bool value)
{
    TLabel::SetFocused(value);
    // Losing the focus ends editing but keeps the text typed so far; there is no way back to the
    // old one.
    if (!value)
        Editing = false;
}

void TLabelWriter::KeyDown(uint16_t key)
{
    // OnEnter fires on both Enters, the one that starts editing and the one that ends it, and each
    // time before Editing changes. A handler therefore reads the state from before the key.
    TControl::KeyDown(key);
    if (Editing) {
        if (key == vk::Back && !Text.empty())
            Text.pop_back();
        else if (key == vk::Return)
            Editing = false;
    } else if (key == vk::Return) {
        Editing = true;
    }
}

void TLabelWriter::KeyPress(uint8_t ch)
{
    if (!Editing || Text.size() >= MaxLength || !FontHasGlyph(ValueFont(), ch))
        return;
    Text += char(ch);
}

void TLabelWriter::SetText(const std::string& text)
{
    Text = text.substr(0, MaxLength);
}

void TLabelWriter::Draw()
{
    // While editing the title stays in its plain colour; the value shows it.
    const bool blink = Blink;
    // TitleColor reads Blink, so it is cleared while the title is drawn. AppendLook passes false
    // for the same case, which keeps look and picture alike.
    if (Editing)
        Blink = false;
    TLabel::Draw();
    if (Editing)
        Blink = true;
    else
        Blink = blink;

    UseValueFont();
    WriteMenuText(ShownValue(), TruncX(Position), TruncY(Position) + kValueLineOffset, ValueColor());
}

uint32_t TLabelWriter::ValueColor() const
{
    return !Focused ? TextColor : Editing ? kMenuGreen : TextFocusColor;
}

void TLabelWriter::AppendLook(std::string& look) const
{
    AppendTitleLook(look, Editing ? false : Blink);
    Put(look, ShownValue());
    Put(look, ValueColor());
}

std::string TLabelWriter::ShownValue() const
{
    const std::string caret = Focused ? "|" : "";
    // At the bound, the player is told why typing adds nothing.
    const std::string tail = caret + (Editing && Text.size() >= MaxLength ? kFullMark : "");
    // The caret and the full mark are measured along with the text, so a line that just fits
    // without them may be cut once the control gets the focus.
    if (ValueWidth(Text + tail) <= kValueWidth)
        return Text + tail;
    if (Editing) {
        // Typing happens at the end: the end stays in view, what scrolled out
        // on the left is marked.
        const size_t n = LongestFitting(Text.size(), [&](size_t k) {
            return ValueWidth(kCutMark + Text.substr(Text.size() - k) + tail) <= kValueWidth;
        });
        return kCutMark + Text.substr(Text.size() - n) + tail;
    }
    const size_t n = LongestFitting(
        Text.size(), [&](size_t k) { return ValueWidth(Text.substr(0, k) + kCutMark + tail) <= kValueWidth; });
    return Text.substr(0, n) + kCutMark + tail;
}

// --- TControlManager --------------------------------------------------------

TControlManager::TControlManager()
{
    LoadPicture(BallImage, MenuPath + "menu_ball.bmp");
    if (BallImage)
        SetColorKey(BallImage, 0xFF00FF);
}

TControl& TControlManager::Add(std::unique_ptr<TControl> control)
{
    // The vector holds pointers, so the returned reference stays valid when later additions make
    // it grow.
    controls_.push_back(std::move(control));
    return *controls_.back();
}

TLabel& TControlManager::AddLabel(const std::string& caption, float x, float y)
{
    // The plain colour 0 is black. Position is set before the control joins the page, and the
    // order of the Add calls is the focus order.
    auto c = std::make_unique<TLabel>(caption, 0, kMenuYellow);
    c->Position = TVector2D{x, y};
    return static_cast<TLabel&>(Add(std::move(c)));
}

TSelector& TControlManager::AddSelector(const std::string& caption, float x, float y)
{
    auto c = std::make_unique<TSelector>(caption, 0, kMenuYellow);
    c->Position = TVector2D{x, y};
    c->ChoiceFocusColor = kMenuYellow;
    return static_cast<TSelector&>(Add(std::move(c)));
}

TLabelWriter& TControlManager::AddTextEntry(const std::string& caption, float x, float y)
{
    auto c = std::make_unique<TLabelWriter>(caption, 0, kMenuYellow);
    c->Position = TVector2D{x, y};
    c->TextFocusColor = kMenuYellow;
    return static_cast<TLabelWriter&>(Add(std::move(c)));
}

TControl* TControlManager::Focused() const
{
    // An index outside the page means that nothing has the focus; callers test for nullptr instead
    // of checking the index.
    if (FocusIndex < 0 || size_t(FocusIndex) >= controls_.size())
        return nullptr;
    return controls_[size_t(FocusIndex)].get();
}

void TControlManager::SetFocus(int32_t index)
{
    // A timer of 0 makes the next Step start a new cycle, so a newly focused title lights up at
    // once.
    BlinkTimer = 0;
    // The old control is released before the index moves, because Focused() looks it up by
    // FocusIndex. Focusing the same index again thus passes through unfocused, which also ends
    // editing in a text entry.
    if (TControl* old = Focused())
        old->SetFocused(false);
    FocusIndex = index;
    if (TControl* now = Focused())
        now->SetFocused(true);
}

void TControlManager::FocusNext()
{
    const auto count = int32_t(controls_.size());
    if (count == 0)
        return;
    // With 4 controls, index 3 goes on to 0; from -1 the first control is taken.
    SetFocus(FocusIndex + 1 >= count ? 0 : FocusIndex + 1);
}

void TControlManager::FocusPrevious()
{
    const auto count = int32_t(controls_.size());
    if (count == 0)
        return;
    SetFocus(FocusIndex - 1 < 0 ? count - 1 : FocusIndex - 1);
}

void TControlManager::Draw(float dt)
{
    Step(dt);
    DrawControls();
}

void TControlManager::Step(float dt)
{
    // A cycle starts at kBlinkCycle and runs down; the frame that restarts it
    // does not count down, so a cycle lasts kBlinkCycle plus one frame.
    if (BlinkTimer > 0)
        BlinkTimer -= dt;
    else
        BlinkTimer = kBlinkCycle;
    // The title is bright while the timer runs from 0.34 down to 0.25, about 0.09 s, and plain for
    // the remaining 0.25 s of the cycle.
    if (TControl* c = Focused())
        c->Blink = BlinkTimer > kBlinkBright;
}

void TControlManager::DrawControls()
{
    for (size_t i = 0; i < controls_.size(); ++i) {
        TControl& c = *controls_[i];
        // The ball is 32 px wide and starts 40 px to the left, which leaves 8 px before the text.
        if (int32_t(i) == FocusIndex)
            DrawSurface(BallImage, TruncX(c.Position) - 40, TruncY(c.Position));
        c.Draw();
    }
}

void TControlManager::AppendLook(std::string& look) const
{
    // The timer itself is left out: it shows only through the title colour, so frames between two
    // blink changes have equal looks. FocusIndex is in because it places the ball.
    Put(look, reinterpret_cast<intptr_t>(BallImage.get()));
    Put(look, FocusIndex);
    for (const auto& c : controls_)
        c->AppendLook(look);
}

} // namespace rkt2
