#include "tweak/FUMain.h"

#include "tweak/Unit2.h"
#include "tweak/uGtkStyle.h"
#include "tweak/uLaunch.h"

#include "app/uConsts.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <exception>

namespace rkt2 {

namespace {

// Client area of the dialog, in pixels: the original 450 x 362, taller for the
// host address (44) and the protocol and input delay (52) under the network
// settings, and a band at the bottom for the gamepads beside the buttons
// (which stay where they were).
constexpr int kClientWidth = 450;
constexpr int kExtraHeight = 44 + 52;
constexpr int kPadBandHeight = 32;
constexpr int kClientHeight = 362 + kExtraHeight + kPadBandHeight;

// The title panel's green (red 75, green 169, blue 65).
const wxColour kTitleColour(75, 169, 65);

// The nearest we have to the 8-point dialog font the layout was drawn for.
wxFont DialogFont(int points = 8, bool bold = false)
{
    wxFontInfo info(points);
    info.FaceName("Liberation Sans");
    if (bold)
        info.Bold();
    return wxFont(info);
}

// The title strip: bold white caption centred on green.
class TTitlePanel : public wxPanel {
  public:
    TTitlePanel(wxWindow* parent, const wxString& caption)
        : wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(kClientWidth, 41), wxBORDER_NONE), caption_(caption)
    {
        SetBackgroundColour(kTitleColour);
        SetFont(DialogFont(10, true));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetFont(GetFont());
            dc.SetTextForeground(*wxWHITE);
            const wxSize text = dc.GetTextExtent(caption_);
            const wxSize size = GetClientSize();
            dc.DrawText(caption_, (size.x - text.x) / 2, (size.y - text.y) / 2);
        });
    }
    bool AcceptsFocus() const override { return false; }

  private:
    wxString caption_;
};

} // namespace

TForm1::TForm1(const std::string& folder)
    : wxDialog(nullptr, wxID_ANY, "RKT2 Tweaker", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      folder_(folder), settingsFile_(TweakSettingsFile(folder))
{
    MarkCompact(GetHandle());
    SetFont(DialogFont());
    CreateControls();
    SetClientSize(kClientWidth, kClientHeight);
    CentreOnScreen();

    // Showing the dialog: the record comes from the file (defaults for
    // anything missing or unreadable), the controls from the record.
    LoadSettings(settingsFile_, settings_);
    ShowValues(ValuesFromSettings(settings_));

    Bind(wxEVT_CLOSE_WINDOW, &TForm1::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &TForm1::OnCharHook, this);
    // No cancel button: Escape does not close the dialog.
    SetEscapeId(wxID_NONE);
}

void TForm1::CreateControls()
{
    new TTitlePanel(this, "RKT2 - Tweaker");

    // Created in tab order: "Close", "Launch RKT", network, right player's
    // keys, options, left player's keys.
    closeButton_ = new wxButton(this, wxID_ANY, "Close", wxPoint(371, 334 + kExtraHeight), wxSize(75, 25));
    launchButton_ = new wxButton(this, wxID_ANY, "Launch RKT", wxPoint(283, 334 + kExtraHeight), wxSize(83, 25));
    launchButton_->SetDefault();
    closeButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    launchButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLaunch(); });

    // Controls of a group are the box's siblings, placed at the box's origin
    // plus their offset in the box.
    {
        const int gx = 179, gy = 41;
        // The left column, 20 in (not 24 as drawn first), so the rollback
        // caption fits the group's width.
        const int x = gx + 20;
        new wxStaticBox(this, wxID_ANY, "Network", wxPoint(gx, gy), wxSize(270, 120 + kExtraHeight));
        tcpip_ = new wxRadioButton(this, wxID_ANY, "TCP/IP", wxPoint(x, gy + 24), wxDefaultSize, wxRB_GROUP);
        ipx_ = new wxRadioButton(this, wxID_ANY, "IPX", wxPoint(x + 72, gy + 24));
        new wxStaticText(this, wxID_ANY, "Port :", wxPoint(x, gy + 50));
        port_ = new wxTextCtrl(this, wxID_ANY, "4000", wxPoint(x + 32, gy + 46), wxSize(81, 21));
        new wxStaticText(this, wxID_ANY, "Packets per Second ( 0 = every frame possible )", wxPoint(x, gy + 70));
        // The text field (65 wide) and its up-down are one control here.
        packets_ = new wxSpinCtrl(this, wxID_ANY, "0", wxPoint(x, gy + 88), wxSize(65 + 32, 21), wxSP_ARROW_KEYS,
                                  kPacketsMin, kPacketsMax, 0);
        new wxStaticText(this, wxID_ANY, "Host address (empty = search the LAN)", wxPoint(x, gy + 116));
        hostAddress_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxPoint(x, gy + 134), wxSize(222, 21));
        // To the group's inner edge: the caption needs 247 of it, and a check
        // box narrower than its caption upsets the toolkit.
        rollback_ = new wxCheckBox(this, wxID_ANY, "Rollback network play (best across the internet)",
                                   wxPoint(x, gy + 162), wxSize(gx + 268 - x, -1));
        rollback_->SetToolTip("For a match this machine hosts: each machine plays the whole match from both "
                              "players' keys, so its own bats answer at once however far the other one is. "
                              "Off: the classic way, the host decides the ball");
        new wxStaticText(this, wxID_ANY, "Input delay", wxPoint(x, gy + 189));
        wxArrayString delays;
        for (const char* delay : kInputDelayChoices)
            delays.Add(delay);
        // Under the IPX button.
        inputDelay_ = new wxChoice(this, wxID_ANY, wxPoint(x + 72, gy + 184), wxSize(96, 25), delays);
        inputDelay_->SetToolTip("Frames a key waits before it counts in a rollback match: a little delay "
                                "means fewer corrections. Automatic chooses it from the time a message "
                                "takes to the other machine and back");
        tcpip_->SetValue(true);
    }

    // The key groups share the extra height, so both columns end together.
    CreateKeyGroup(0, 41, 144 + kExtraHeight / 2, "Right Player Keys", 0);

    {
        const int gx = 184, gy = 162 + kExtraHeight;
        new wxStaticBox(this, wxID_ANY, "Options", wxPoint(gx, gy), wxSize(266, 170));
        const auto check = [&](int y, const char* caption) {
            // As wide as the group allows: the longest caption needs all of it.
            return new wxCheckBox(this, wxID_ANY, caption, wxPoint(gx + 6, gy + y), wxSize(258, -1));
        };
        playInWindow_ = check(16, "Play in Window");
        vsync_ = check(40, "Sync with Monitor Refresh rate (Vsync)");
        color32_ = check(64, "Use 32 Bit Colormode (nicer, less compatible)");
        softwareBlit_ = check(88, "Force Software blitting (for old graphics adapters)");
        noSounds_ = check(112, "No Sounds (faster loadtimes. more performance)");
        new wxStaticText(this, wxID_ANY, "Sound Quality", wxPoint(gx + 6, gy + 141));
        wxArrayString rates;
        for (const char* rate : kSoundQualities)
            rates.Add(rate);
        soundQuality_ = new wxComboBox(this, wxID_ANY, wxString(), wxPoint(gx + 83, gy + 137), wxSize(167, 21), rates,
                                       wxCB_DROPDOWN);
    }

    CreateKeyGroup(0, 186 + kExtraHeight / 2, 145 + kExtraHeight / 2, "Left Player Keys", 5);

    // Last in the tab order, so the keys' order is the one players know.
    CreatePadGroup(0, 333 + kExtraHeight);
    // Beside the gamepads, under the buttons.
    recordReplays_ =
        new wxCheckBox(this, wxID_ANY, "Record replays", wxPoint(288, 366 + kExtraHeight), wxSize(160, -1));
    recordReplays_->SetToolTip(
        "Each match leaves a replay in the replays folder beside the settings (the newest 20 are kept)");
}

void TForm1::CreatePadGroup(int gx, int gy)
{
    new wxStaticBox(this, wxID_ANY, "Gamepads", wxPoint(gx, gy), wxSize(280, 58));
    new wxStaticText(this, wxID_ANY, "Right", wxPoint(gx + 10, gy + 26));
    rightPad_ = new wxChoice(this, wxID_ANY, wxPoint(gx + 44, gy + 21), wxSize(96, 25));
    new wxStaticText(this, wxID_ANY, "Left", wxPoint(gx + 150, gy + 26));
    leftPad_ = new wxChoice(this, wxID_ANY, wxPoint(gx + 176, gy + 21), wxSize(96, 25));
    rightPad_->SetToolTip("The gamepad of the right player (the first pad connected is Gamepad 1)");
    leftPad_->SetToolTip("The gamepad of the left player");
}

void TForm1::CreateKeyGroup(int gx, int gy, int height, const wxString& caption, int firstField)
{
    static constexpr const char* kLabels[] = {"Up", "Down", "Left", "Right", "Serve"};
    new wxStaticBox(this, wxID_ANY, caption, wxPoint(gx, gy), wxSize(177, height));
    for (int i = 0; i < 5; ++i) {
        new wxStaticText(this, wxID_ANY, kLabels[i], wxPoint(gx + 16, gy + 24 + 24 * i));
        // Flat, read-only, in the button face colour: a click opens the capture.
        auto* field = new wxTextCtrl(this, wxID_ANY, wxString(), wxPoint(gx + 59, gy + 22 + 24 * i), wxSize(94, 19),
                                     wxTE_READONLY | wxBORDER_NONE);
        field->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
        const int index = firstField + i;
        field->Bind(wxEVT_LEFT_DOWN, [this, index](wxMouseEvent&) {
            // Opened after the click is done, so the field does not start a
            // text selection under the modal dialog.
            CallAfter([this, index] { OnKeyFieldClick(index); });
        });
        keyFields_[size_t(index)] = field;
    }
}

void TForm1::ShowValues(const TTweakValues& v)
{
    playInWindow_->SetValue(v.playInWindow);
    vsync_->SetValue(v.vsync);
    color32_->SetValue(v.color32);
    softwareBlit_->SetValue(v.softwareBlit);
    noSounds_->SetValue(v.noSounds);
    recordReplays_->SetValue(v.recordReplays);
    soundQuality_->SetValue(wxString::FromUTF8(v.soundQuality));
    if (v.ipx)
        ipx_->SetValue(true);
    else
        tcpip_->SetValue(true);
    port_->ChangeValue(wxString::FromUTF8(v.port));
    packets_->SetValue(v.packetsPosition);
    hostAddress_->ChangeValue(wxString::FromUTF8(v.hostAddress));
    rollback_->SetValue(v.rollback);
    inputDelay_->SetSelection(v.inputDelay);
    wxArrayString pads;
    for (const std::string& name : PadChoices(v))
        pads.Add(wxString::FromUTF8(name));
    for (wxChoice* list : {rightPad_, leftPad_}) {
        list->Set(pads);
        list->SetSelection(list == rightPad_ ? v.rightPad : v.leftPad);
    }
    for (int i = 0; i < kKeyFieldCount; ++i)
        SetKey(i, v.keys[size_t(i)]);
}

TTweakValues TForm1::ReadValues() const
{
    TTweakValues v;
    v.playInWindow = playInWindow_->GetValue();
    v.vsync = vsync_->GetValue();
    v.color32 = color32_->GetValue();
    v.softwareBlit = softwareBlit_->GetValue();
    v.noSounds = noSounds_->GetValue();
    v.recordReplays = recordReplays_->GetValue();
    v.soundQuality = soundQuality_->GetValue().utf8_string();
    v.ipx = !tcpip_->GetValue();
    v.port = port_->GetValue().utf8_string();
    v.packetsPosition = packets_->GetValue();
    v.hostAddress = hostAddress_->GetValue().utf8_string();
    v.rollback = rollback_->GetValue();
    v.inputDelay = std::max(0, inputDelay_->GetSelection());
    v.keys = keys_;
    v.rightPad = std::max(0, rightPad_->GetSelection());
    v.leftPad = std::max(0, leftPad_->GetSelection());
    return v;
}

void TForm1::SetKey(int field, uint16_t code)
{
    keys_[size_t(field)] = code;
    keyFields_[size_t(field)]->ChangeValue(wxString::FromUTF8(KeyFieldText(code)));
    UpdateConflicts();
}

void TForm1::UpdateConflicts()
{
    // A key two actions share still saves; it is only marked, on both fields.
    const auto conflicts = KeyConflicts(keys_);
    for (int i = 0; i < kKeyFieldCount; ++i) {
        wxTextCtrl* field = keyFields_[size_t(i)];
        if (field == nullptr)
            continue;
        const auto& others = conflicts[size_t(i)];
        if (others.empty()) {
            field->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
            field->UnsetToolTip();
        } else {
            field->SetForegroundColour(*wxRED);
            field->SetToolTip(wxString::FromUTF8(ConflictText(others)));
        }
        field->Refresh();
    }
}

bool TForm1::SaveFromControls()
{
    ApplyValues(ReadValues(), settings_);
    try {
        // The per-user folder of an installed game may not exist yet.
        MakeSettingsFolder(settingsFile_.substr(0, settingsFile_.rfind('/') + 1));
        SaveSettings(settingsFile_, settings_);
        return true;
    } catch (const std::exception& e) {
        wxMessageBox(wxString::FromUTF8(e.what()), wxString(), wxOK | wxICON_ERROR, this);
        return false;
    }
}

void TForm1::OnKeyFieldClick(int field)
{
    if (form2_ == nullptr)
        return;
    if (form2_->Capture())
        SetKey(field, form2_->CapturedKey());
    keyFields_[size_t(field)]->SetFocus();
}

void TForm1::OnLaunch()
{
    // Saved first, so the game reads what is shown. A write error keeps the
    // dialog open and the game unstarted, so the changes are not lost.
    if (!SaveFromControls())
        return;
    LaunchProgram(folder_, kGameProgram); // a game that does not start is not reported
    Destroy();
}

void TForm1::OnClose(wxCloseEvent& event)
{
    if (!SaveFromControls() && event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();
}

void TForm1::OnCharHook(wxKeyEvent& event)
{
    // Enter presses "Launch RKT" wherever the focus is, except on a button,
    // which Enter presses itself.
    const int key = event.GetKeyCode();
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers() &&
        dynamic_cast<wxButton*>(FindFocus()) == nullptr) {
        OnLaunch();
        return;
    }
    event.Skip();
}

} // namespace rkt2
