// RKT2_Tweak: the settings editor and launcher. Reads no arguments.

#include "app/Retry.h"
#include "tweak/FUMain.h"
#include "tweak/Unit2.h"
#include "tweak/uGtkStyle.h"
#include "tweak/uLaunch.h"

#include <wx/app.h>

#ifdef RKT2_HAVE_GTK3
#include <gtk/gtk.h>
#endif

#include <chrono>
#include <cstdlib>
#include <thread>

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

namespace {

// A busy X server taking several new clients at once can refuse one: the
// editor asks for its display again for about a second, as the game does for
// its own. The toolkit then finds the display open. Without any display named
// there is nothing to wait for.
void OpenDisplayWithRetries([[maybe_unused]] int& argc, [[maybe_unused]] char**& argv)
{
#ifdef RKT2_HAVE_GTK3
    auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && *value != 0;
    };
    if (!named("DISPLAY") && !named("WAYLAND_DISPLAY"))
        return;
    // The toolkit leaves the locale alone, as wxWidgets asks of it: settings
    // are written with the C locale's numbers.
    gtk_disable_setlocale();
    Retry(
        kDisplayTries, kDisplayRetryPauseMs, [&] { return gtk_init_check(&argc, &argv) != FALSE; },
        [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
#endif
}

} // namespace
} // namespace rkt2

wxIMPLEMENT_APP_NO_MAIN(rkt2::TTweakApp);

int main(int argc, char** argv)
{
    rkt2::OpenDisplayWithRetries(argc, argv);
    return wxEntry(argc, argv);
}
