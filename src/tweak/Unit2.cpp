#include "tweak/Unit2.h"

#include "app/VirtualKeys.h"

#include <wx/font.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>

namespace rkt2 {

TForm2::TForm2(wxWindow* parent)
    // A plain caption: no title, no close box, nothing to click but a key.
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxCAPTION)
{
    SetClientSize(295, 185);
    // A panel fills the dialog (a lone child always does), so the label keeps
    // its place on it.
    auto* panel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(295, 185), wxBORDER_NONE);
    panel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    auto* label = new wxStaticText(panel, wxID_ANY, "Press the new key", wxPoint(88, 80));
    label->SetFont(wxFont(wxFontInfo(10).FaceName("Liberation Sans")));
    label->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    // The dialog's own key handling (Escape, Enter) must not come first:
    // every key is a candidate, Escape included.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, &TForm2::OnCharHook, this);
}

bool TForm2::Capture()
{
    CentreOnScreen();
    return ShowModal() == wxID_OK;
}

void TForm2::OnCharHook(wxKeyEvent& event)
{
    // On GTK the raw key code is the X keysym, which tells the two Ctrl,
    // Shift and Alt keys apart; letters may come in either case.
    const uint32_t keysym = event.GetRawKeyCode();
    const uint16_t code = VirtualKeyFromKeysym(keysym);
    if (code == 0)
        return; // a key the game cannot read: keep waiting for another
    capturedKey_ = code;
    capturedKeyData_ = keysym;
    if (IsModal())
        EndModal(wxID_OK);
}

} // namespace rkt2
