// RKT2_Tweak: the settings editor and launcher. Reads no arguments.

#include "tweak/FUMain.h"
#include "tweak/Unit2.h"
#include "tweak/uGtkStyle.h"
#include "tweak/uLaunch.h"

#include <wx/app.h>

namespace rkt2 {

class TTweakApp : public wxApp {
public:
    bool OnInit() override
    {
        SetAppName("RKT2_Tweak");
        SetAppDisplayName("RKT2 Tweaker");
        InstallCompactStyle();
        auto* form1 = new TForm1(ExecutableFolder());
        auto* form2 = new TForm2(form1);
        form1->SetCaptureDialog(form2);
        SetTopWindow(form1);
        form1->Show();
        return true;
    }
};

} // namespace rkt2

wxIMPLEMENT_APP(rkt2::TTweakApp);
