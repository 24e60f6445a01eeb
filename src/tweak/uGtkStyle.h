#pragma once
// Compact control style for the settings editor on GTK.

namespace rkt2 {

// The dialog's layout gives fields 19 to 21 pixels of height, as the classic
// desktop controls had; the GTK theme's default controls are taller. Installs
// a style with slimmer paddings for the windows marked with MarkCompact (other
// windows, such as message boxes, keep the theme). Does nothing without GTK.
void InstallCompactStyle();

// Marks a top-level window (its GtkWidget*, wxWindow::GetHandle()) for the
// compact style.
void MarkCompact(void* gtkWidget);

} // namespace rkt2
