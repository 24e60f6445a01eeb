#include "uTopLevel.h"

#include "app/uConsts.h"
#include "match/uAI_1.h"
#include "match/uAI_2.h"
#include "match/uAI_3.h"
#include "match/uAI_4.h"
#include "match/uAI_5.h"
#include "match/uNetSession.h"
#include "match/uReplayTape.h"
#include "match/uTwoPlayer.h"
#include "menu/uMenuSession.h"

namespace rkt2 {

std::unique_ptr<TSession> CreateMatchSession(int32_t code)
{
    switch (code) {
    case result::TwoPlayers: return std::make_unique<T2PlayerSession>();
    case result::HostDouble: return std::make_unique<TNetSession>(true, true);
    case result::HostSingle: return std::make_unique<TNetSession>(true, false);
    case result::Join: return std::make_unique<TNetSession>(false, true);
    case result::Opponent1: return std::make_unique<TAI1>("Granny Bot");
    case result::Opponent1 + 1: return std::make_unique<TAI2>("Hector Volley");
    case result::Opponent1 + 2: return std::make_unique<TAI3>("Greta Topspin");
    case result::Opponent1 + 3: return std::make_unique<TAI4>("Axel Android");
    case result::Opponent1 + 4: return std::make_unique<TAI5>("Virtual Quasar");
    default: return nullptr;
    }
}

TSessionMaker GameSessions()
{
    return TSessionMaker{
        .menu = [] { return std::unique_ptr<TSession>(std::make_unique<TMenuSession>()); },
        .match = CreateMatchSession,
    };
}

void TopLevelLoop(const TSessionMaker& make)
{
    for (;;) {
        int32_t r = 0;
        {
            // A fresh menu for every visit: first page, choices from the settings.
            std::unique_ptr<TSession> menu = make.menu();
            r = menu->Run();
        } // freed here, which writes the settings
        if (r == result::Exit || r == result::WindowClosed)
            return;
        // Any other code shows the menu again.
        if (std::unique_ptr<TSession> match = make.match(r)) {
            auto* game = dynamic_cast<TGameSession*>(match.get());
            if (game != nullptr && Settings.RecordReplays)
                game->StartRecording();
            const int32_t m = match->Run();
            TReplay replay;
            if (game != nullptr && game->Recorder && game->Recorder->Finish(*game, replay))
                SaveReplay(replay, ReplaysFolder());
            match.reset();
            if (m == result::WindowClosed)
                return;
        }
    }
}

} // namespace rkt2
