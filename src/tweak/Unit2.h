#pragma once
// TForm2: the key-capture dialog. Shown modally; the next key-down closes it
// with wxID_OK and leaves the key's virtual-key code behind.

#include <wx/dialog.h>

#include <cstdint>

namespace rkt2 {

class TForm2 : public wxDialog {
  public:
    explicit TForm2(wxWindow* parent);

    // The virtual-key code of the last key taken (sided modifiers 160..165).
    uint16_t CapturedKey() const { return capturedKey_; }
    // The key data of that key: the X keysym as the window system reported it.
    uint32_t CapturedKeyData() const { return capturedKeyData_; }

    // Shows the dialog modally; true when a key was taken.
    bool Capture();

  private:
    void OnCharHook(wxKeyEvent& event);

    uint16_t capturedKey_ = 0;
    uint32_t capturedKeyData_ = 0;
};

} // namespace rkt2
