// The menu as a player reads it: every text stands out from what lies around
// its letters (WCAG 2 contrast of 4.5 : 1) in every state of focus, the items
// of a page keep apart, and a long name stays on the page while it is typed.
// Drawn by the real menu on the shipped pictures.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/VirtualKeys.h"
#include "gfx/Display.h"
#include "menu/MenuTestUtil.h"
#include "menu/uMenuSession.h"
#include "support/DisplayFixture.h"
#include "support/Readability.h"

namespace rkt2 {
namespace {

using test::ReadPixel;

// The menu's text colours as the player is meant to see them, 0x00RRGGBB.
constexpr uint32_t kBlack = 0x000000, kYellow = 0xFFFF00, kGreen = 0x008800, kDarkGreen = 0x006600;

struct TShownText {
    std::string what;
    std::string text;
    TTextFont font;
    int32_t x, y;
    uint32_t color; // the letters' colour the menu's rules give
};

TTextFont TitleFont(const TLabel& l)
{
    return TTextFont{.Name = l.FontName, .Size = l.FontSize, .Bold = l.FontStyle.Bold, .Italic = l.FontStyle.Italic};
}

const TTextFont kValueFont{.Name = "Arial", .Size = 10, .Bold = true};

// Every text the shown page and the message line show after the last frame.
std::vector<TShownText> ShownTexts(TMenuSession& menu)
{
    std::vector<TShownText> out;
    const TControlManager& page = menu.ShownPage();
    for (size_t i = 0; i < page.Count(); ++i) {
        const auto* label = dynamic_cast<const TLabel*>(&page[i]);
        if (label == nullptr)
            continue;
        const int32_t x = int32_t(label->Position.x), y = int32_t(label->Position.y);
        const bool focused = label->Focused;
        const auto* entry = dynamic_cast<const TLabelWriter*>(label);
        const bool editing = entry != nullptr && entry->Editing;
        // A focused title flashes yellow in the bright part of its blink, but not while its name is edited.
        out.push_back({label->Caption, label->Caption, TitleFont(*label), x, y,
                       focused && label->Blink && !editing ? kYellow : kBlack});
        if (const auto* sel = dynamic_cast<const TSelector*>(label); sel != nullptr && sel->HasChoice())
            out.push_back(
                {label->Caption + " choice", sel->Choice(), kValueFont, x, y + 25, focused ? kYellow : kBlack});
        if (entry != nullptr)
            out.push_back({label->Caption + " value", entry->ShownValue(), kValueFont, x, y + 25,
                           !focused  ? kBlack
                           : editing ? kGreen
                                     : kYellow});
    }
    const TLabel& m = *menu.MessageLabel;
    out.push_back({"message", m.Caption, TitleFont(m), int32_t(m.Position.x), int32_t(m.Position.y), kDarkGreen});
    return out;
}

class MenuReadable : public test::DisplayTest {
  protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // A fresh install's court, and the setup the complaint was about.
        Settings.court = "Arena";
        Settings.Userconfig = "fast";
        Settings.DoubleName1 = "Player1";
        Settings.DoubleName2 = "Player2";
    }
    void Frames(TMenuSession& menu, int n)
    {
        for (int i = 0; i < n; ++i) {
            menu.IdleTime = 0; // no extra screen in between
            menu.Frame(1.0f / 60.0f);
        }
    }
    // Measures every text of the frame just drawn.
    void ExpectReadable(TMenuSession& menu, const std::string& state)
    {
        for (const TShownText& t : ShownTexts(menu)) {
            if (t.text.empty())
                continue;
            const test::TReadability r =
                test::MeasureReadability(BackBuffer, test::TextCoverage(t.text, t.font, t.x, t.y));
            ++measured;
            EXPECT_GT(r.letters, 10) << state << ": " << t.what;
            EXPECT_EQ(r.letterColor, t.color) << state << ": " << t.what << " keeps its colour";
            EXPECT_EQ(r.dim, 0) << state << ": \"" << t.text << "\": " << r;
        }
    }
    test::TMenuWorld world{test::TMenuWorld::Shipped};
    int measured = 0;
};

TEST_F(MenuReadable, EveryTextOfBothPagesInEveryStateOfFocus)
{
    TMenuSession menu(1);
    if (menu.MenuMusic->ChoiceIndex < 0 && !menu.MenuMusic->Choices.empty())
        menu.MenuMusic->ChoiceIndex = 0; // a track's name under its title, as once one is chosen
    ASSERT_EQ(menu.PhysicsSetup->Choice(), "fast");
    Frames(menu, 120); // the message has settled
    for (uint8_t pageNo : {0, 1}) {
        menu.Page = pageNo;
        TControlManager& page = menu.ShownPage();
        for (size_t i = 0; i < page.Count(); ++i) {
            const std::string state =
                std::string(pageNo ? "options" : "main") + ", focus on " + dynamic_cast<TLabel&>(page[i]).Caption;
            page.SetFocus(int32_t(i));
            Frames(menu, 1); // a new focus starts bright
            ASSERT_TRUE(page[i].Blink) << state;
            ExpectReadable(menu, state + " (bright)");
            Frames(menu, 7);
            ASSERT_FALSE(page[i].Blink) << state;
            ExpectReadable(menu, state + " (plain)");
            if (dynamic_cast<TLabelWriter*>(&page[i]) != nullptr) {
                page[i].KeyDown(vk::Return);
                Frames(menu, 1);
                ExpectReadable(menu, state + " (editing)");
                page[i].KeyDown(vk::Return);
            }
        }
    }
    EXPECT_GT(measured, 150);
}

// --- layout ---------------------------------------------------------------------

struct TBox {
    int32_t left = 1 << 20, top = 1 << 20, right = -1, bottom = -1; // inclusive
    bool Empty() const { return right < left; }
    void Add(int32_t x, int32_t y)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
};

constexpr uint32_t kGrey = 0x808080; // neither a letter nor a halo of the menu

TBox Ink(TBox box = {})
{
    for (int32_t y = 0; y < BackBuffer->h; ++y)
        for (int32_t x = 0; x < BackBuffer->w; ++x)
            if (ReadPixel(BackBuffer, x, y) != kGrey)
                box.Add(x, y);
    return box;
}

// What a control's texts cover in every state of it.
TBox TextFootprint(TControl& c)
{
    TBox box;
    auto* entry = dynamic_cast<TLabelWriter*>(&c);
    for (int state = 0; state < (entry != nullptr ? 4 : 3); ++state) {
        c.Focused = state > 0;
        c.Blink = state == 1;
        if (entry != nullptr)
            entry->Editing = state == 3;
        ClearBackBuffer(kGrey);
        c.Draw();
        box = Ink(box);
    }
    c.Focused = c.Blink = false;
    if (entry != nullptr)
        entry->Editing = false;
    return box;
}

// The ball the page draws beside the focused control: 32 x 32, 40 px to its left.
TBox BallFootprint(const TControl& c)
{
    TBox box;
    box.Add(int32_t(c.Position.x) - 40, int32_t(c.Position.y));
    box.Add(int32_t(c.Position.x) - 40 + 31, int32_t(c.Position.y) + 31);
    return box;
}

// Pixels between two boxes, the larger of the gaps across and down (negative: they overlap).
int32_t Gap(const TBox& a, const TBox& b)
{
    const int32_t across = std::max(b.left - a.right, a.left - b.right) - 1;
    const int32_t down = std::max(b.top - a.bottom, a.top - b.bottom) - 1;
    return std::max(across, down);
}

// Rows between one item's band and the next: less reads as one crowded block.
constexpr int32_t kMinItemGap = 4; // px

TEST_F(MenuReadable, ItemsOfBothPagesKeepApartAndOffTheBats)
{
    Settings.DoubleName1 = std::string(40, 'W'); // long names are cut to the page
    Settings.DoubleName2 = std::string(40, 'W');
    TMenuSession menu(1);
    if (!menu.MenuMusic->Choices.empty())
        menu.MenuMusic->ChoiceIndex = 0;
    for (uint8_t pageNo : {0, 1}) {
        menu.Page = pageNo;
        TControlManager& page = menu.ShownPage();
        struct TItem {
            std::string name;
            TBox text, ball;
        };
        std::vector<TItem> items;
        for (size_t i = 0; i < page.Count(); ++i)
            items.push_back({dynamic_cast<TLabel&>(page[i]).Caption, TextFootprint(page[i]), BallFootprint(page[i])});
        for (size_t i = 0; i < items.size(); ++i) {
            const TItem& a = items[i];
            ASSERT_FALSE(a.text.Empty()) << a.name;
            // The bats picture stands at x = 455 beside the items; the frame's
            // inside ends at y = 456.
            EXPECT_LT(a.text.right, 455) << a.name;
            EXPECT_LT(a.text.bottom, 456) << a.name;
            EXPECT_LT(a.ball.bottom, 456) << a.name;
            for (size_t j = 0; j < items.size(); ++j) {
                if (j != i) {
                    EXPECT_GE(Gap(a.ball, items[j].text), 1)
                        << "the ball beside \"" << a.name << "\" meets \"" << items[j].name << "\"";
                }
            }
        }
        // Each item's band of rows: from its top (where the focus ball starts)
        // down to the lower of its texts' ink and the ball. Down the page the
        // bands neither overlap nor touch.
        std::sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) { return a.ball.top < b.ball.top; });
        for (size_t i = 0; i + 1 < items.size(); ++i) {
            const TItem& a = items[i];
            const TItem& b = items[i + 1];
            const int32_t bottom = std::max(a.ball.bottom, a.text.bottom);
            EXPECT_GE(b.ball.top - bottom - 1, kMinItemGap)
                << "\"" << a.name << "\" (rows " << a.ball.top << " to " << bottom << ") and \"" << b.name
                << "\" (from row " << b.ball.top << ")";
        }
    }
}

// --- a long name while it is typed ------------------------------------------------

class LongName : public test::DisplayTest {
  protected:
    test::TMenuWorld world;
};

TEST_F(LongName, StaysOnThePageShowsItsEndAndTheBound)
{
    TLabelWriter w("Network 1st Name", 0, kMenuYellow);
    w.Position = TVector2D{100, 230};
    w.TextFocusColor = kMenuYellow;
    w.SetFocused(true);
    w.KeyDown(vk::Return);
    ASSERT_TRUE(w.Editing);
    auto drawn = [&] {
        ClearBackBuffer(kGrey);
        w.Draw();
        std::vector<uint32_t> px;
        for (int32_t y = 250; y < 275; ++y)
            for (int32_t x = 0; x < 640; ++x)
                px.push_back(ReadPixel(BackBuffer, x, y));
        return px;
    };
    for (int i = 0; i < int(kMaxEntryLength) - 1; ++i)
        w.KeyPress('W');
    EXPECT_EQ(w.ShownValue().find("(full)"), std::string::npos) << "one below the bound";
    w.KeyPress('i');
    ASSERT_EQ(w.Text.size(), kMaxEntryLength);
    const auto endingI = drawn();
    const TBox box = Ink();
    EXPECT_GT(box.right, 100 + 200) << "a long line is shown";
    EXPECT_LT(box.right, 455) << "the value stays left of the bats picture";
    EXPECT_NE(w.ShownValue().find("(full)"), std::string::npos) << "the bound is shown";

    // The end of the name is in view: its last letter shows.
    w.KeyDown(vk::Back);
    w.KeyPress('W');
    EXPECT_NE(drawn(), endingI);

    // Browsing and unfocused, the name stays on the page too.
    w.KeyDown(vk::Return);
    ASSERT_FALSE(w.Editing);
    drawn();
    EXPECT_LT(Ink().right, 455);
    w.SetFocused(false);
    drawn();
    EXPECT_LT(Ink().right, 455);
    EXPECT_GT(Ink().right, 100 + 200);
}

} // namespace
} // namespace rkt2
