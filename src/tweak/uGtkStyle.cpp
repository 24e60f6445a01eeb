/*
 * Slims GTK's controls through one CSS provider whose rules apply inside windows that carry a
 * certain widget name. InstallCompactStyle hangs the provider on the default screen and
 * MarkCompact gives a window the name, so a window changes its look once both have run, in either
 * order.
 */
#include "tweak/uGtkStyle.h"

#ifdef RKT2_HAVE_GTK3
#include <gtk/gtk.h>
#endif

namespace rkt2 {

#ifdef RKT2_HAVE_GTK3
namespace {

// Minimum heights only: the dialog places every control itself.
constexpr const char* kCompactName = "rkt2-compact";
// The id in these selectors must equal kCompactName, or no rule matches.
constexpr const char* kCompactCss = R"css(
#rkt2-compact entry { min-height: 0; padding: 0 3px; }
#rkt2-compact button { min-height: 0; padding: 0 6px; }
#rkt2-compact spinbutton, #rkt2-compact spinbutton entry { min-height: 0; }
#rkt2-compact spinbutton button { min-height: 0; min-width: 0; padding: 0 1px; }
#rkt2-compact spinbutton button image { -gtk-icon-transform: scale(0.75); }
#rkt2-compact combobox entry, #rkt2-compact combobox button { min-height: 0; padding-top: 0; padding-bottom: 0; }
#rkt2-compact checkbutton, #rkt2-compact radiobutton { min-height: 0; padding: 0; }
#rkt2-compact check, #rkt2-compact radio { min-height: 13px; min-width: 13px; margin: 0 3px 0 0; }
)css";

} // namespace
#endif

void InstallCompactStyle()
{
#ifdef RKT2_HAVE_GTK3
    GdkScreen* screen = gdk_screen_get_default();
    // GTK has no default screen until a display is open, so a call before that installs nothing.
    if (screen == nullptr)
        return;
    GtkCssProvider* provider = gtk_css_provider_new();
    if (gtk_css_provider_load_from_data(provider, kCompactCss, -1, nullptr))
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider); // the screen keeps its own reference
#endif
}

void MarkCompact([[maybe_unused]] void* gtkWidget)
{
#ifdef RKT2_HAVE_GTK3
    if (gtkWidget != nullptr)
        gtk_widget_set_name(static_cast<GtkWidget*>(gtkWidget), kCompactName);
#endif
}

} // namespace rkt2
