#include "tweak/uGtkStyle.h"

#ifdef RKT2_HAVE_GTK3
#include <gtk/gtk.h>
#endif

namespace rkt2 {

#ifdef RKT2_HAVE_GTK3
namespace {

// Minimum heights only: the dialog places every control itself.
constexpr const char* kCompactCss = R"css(
entry { min-height: 0; padding: 0 3px; }
button { min-height: 0; padding: 0 6px; }
spinbutton, spinbutton entry { min-height: 0; }
spinbutton button { min-height: 0; min-width: 0; padding: 0 1px; }
spinbutton button image { -gtk-icon-transform: scale(0.75); }
combobox entry, combobox button { min-height: 0; padding-top: 0; padding-bottom: 0; }
checkbutton, radiobutton { min-height: 0; padding: 0; }
check, radio { min-height: 13px; min-width: 13px; margin: 0 3px 0 0; }
)css";

} // namespace
#endif

void InstallCompactStyle()
{
#ifdef RKT2_HAVE_GTK3
    GdkScreen* screen = gdk_screen_get_default();
    if (screen == nullptr)
        return;
    GtkCssProvider* provider = gtk_css_provider_new();
    if (gtk_css_provider_load_from_data(provider, kCompactCss, -1, nullptr))
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider); // the screen keeps its own reference
#endif
}

} // namespace rkt2
