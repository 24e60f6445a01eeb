#include "QuitSignals.h"

#include <SDL.h>

#include <csignal>
#include <initializer_list>

namespace rkt2 {

namespace {

volatile std::sig_atomic_t gSignal = 0;

extern "C" void NoteQuitSignal(int sig)
{
    gSignal = sig;
}

} // namespace

void InstallQuitSignals()
{
    // SDL would install its own for SIGINT and SIGTERM only, and only reach
    // them through its event queue, which a waiting message box never reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = NoteQuitSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in poll() or a sleep returns at once, and the
    // waiter looks at the note.
    action.sa_flags = 0;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}

int QuitSignal()
{
    return gSignal;
}

void ClearQuitSignal()
{
    gSignal = 0;
}

} // namespace rkt2
