#pragma once
// TForm1: the settings editor's main dialog. It loads "Settings.ini" when
// created, lets the player change the options the game's menu does not offer,
// and writes the whole record back whenever it closes (close box, "Close",
// or after "Launch RKT"). Settings no control shows pass through unchanged.

#include "app/uSettings.h"
#include "tweak/uTweakMapping.h"

#include <wx/dialog.h>

#include <array>
#include <string>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxRadioButton;
class wxSpinCtrl;
class wxTextCtrl;

namespace rkt2 {

class TForm2;

class TForm1 : public wxDialog {
  public:
    // `folder` is the editor's own folder (trailing '/'): the settings file
    // and the game live there.
    explicit TForm1(const std::string& folder);

    // The capture dialog, created once by the application after this form.
    void SetCaptureDialog(TForm2* form2) { form2_ = form2; }

    const std::string& SettingsFile() const { return settingsFile_; }

  private:
    void CreateControls();
    void CreateKeyGroup(int left, int top, int height, const wxString& caption, int firstField);
    void CreatePadGroup(int left, int top);

    void ShowValues(const TTweakValues& v);
    TTweakValues ReadValues() const;
    void SetKey(int field, uint16_t code);
    void UpdateConflicts();

    // Reads the controls into the record and writes the file. On failure the
    // error is shown and false returned, so the dialog can stay open.
    bool SaveFromControls();

    void OnKeyFieldClick(int field);
    void OnLaunch();
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);

    std::string folder_;
    std::string settingsFile_;
    TSettings settings_;
    TForm2* form2_ = nullptr;

    wxButton* launchButton_ = nullptr;
    wxButton* closeButton_ = nullptr;
    wxRadioButton* tcpip_ = nullptr;
    wxRadioButton* ipx_ = nullptr;
    wxTextCtrl* port_ = nullptr;
    wxSpinCtrl* packets_ = nullptr;
    wxTextCtrl* hostAddress_ = nullptr;
    wxCheckBox* rollback_ = nullptr;
    wxChoice* inputDelay_ = nullptr;
    wxCheckBox* playInWindow_ = nullptr;
    wxCheckBox* vsync_ = nullptr;
    wxCheckBox* color32_ = nullptr;
    wxCheckBox* softwareBlit_ = nullptr;
    wxCheckBox* noSounds_ = nullptr;
    wxCheckBox* recordReplays_ = nullptr;
    wxComboBox* soundQuality_ = nullptr;
    wxChoice* rightPad_ = nullptr;
    wxChoice* leftPad_ = nullptr;
    std::array<wxTextCtrl*, kKeyFieldCount> keyFields_{};
    std::array<uint16_t, kKeyFieldCount> keys_{}; // the fields' tags
};

} // namespace rkt2
