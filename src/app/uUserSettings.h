#pragma once
// Saving the player's settings at the end of the menu and of the program: the
// window's size goes into the record first, and a failure reaches the player.
// Apart from the settings unit, which the settings editor shares: the editor
// has no game window and links none of this.

#include <functional>
#include <string>

namespace rkt2 {

// SaveSettings(SettingsFileName(), Settings), with the window's size as the
// player left it.
void SaveUserSettings();
// SaveUserSettings, and when it fails, `say` gets the reason — once per run
// for each reason, since the menu saves every time it ends and the program
// again at its end. By default the reason goes to stderr and a message box.
// Answers whether the settings were written.
bool SaveUserSettingsOrSay(const std::function<void(const std::string&)>& say = {});

} // namespace rkt2
