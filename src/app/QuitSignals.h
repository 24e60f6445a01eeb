#pragma once
// The signals that ask the game to end (SIGTERM, SIGINT, SIGHUP): noted, never
// acted on inside the handler. The window's pump turns a noted signal into
// the quit message, so the game ends the way a closed window ends it (settings
// saved, a match's replay written); a message box that is open gives way at
// once, and no further box waits for anyone once one came.

namespace rkt2 {

// Installs the handlers (and tells SDL to keep its own out of the way). Safe
// to call more than once.
void InstallQuitSignals();
// The signal that asked the game to end, 0 while none has.
int QuitSignal();
inline bool QuitSignalled()
{
    return QuitSignal() != 0;
}
// Forgets a noted signal (tests).
void ClearQuitSignal();

} // namespace rkt2
