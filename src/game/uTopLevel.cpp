#include "uTopLevel.h"

#include "app/uConsts.h"
#include "match/uGameSession.h"
#include "match/uMatchFactory.h"
#include "match/uOpponents.h"
#include "menu/uMenuSession.h"
#include "replay/uReplayFolder.h"
#include "replay/uReplayTape.h"

namespace rkt2 {

std::unique_ptr<TSession> CreateMatchSession(int32_t code)
{
    switch (code) {
    case result::TwoPlayers:
        return MakeMatch(TMatchKind::TwoPlayers);
    case result::HostDouble:
        return MakeMatch(TMatchKind::HostDouble);
    case result::HostSingle:
        return MakeMatch(TMatchKind::HostSingle);
    case result::Join:
        return MakeMatch(TMatchKind::Join);
    default:
        break;
    }
    // One code for every row of the opponents' table, level 1 first.
    if (code >= result::Opponent1 && code < result::Opponent1 + kOpponentLevels)
        return MakeMatch(TMatchKind::Computer, code - result::Opponent1 + 1);
    return nullptr;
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
            TReplayRecorder* recorder = game != nullptr && Settings.RecordReplays ? &RecordMatch(*game) : nullptr;
            const int32_t m = match->Run();
            TReplay replay;
            if (recorder != nullptr && recorder->Finish(*game, replay))
                SaveReplay(replay, ReplaysFolder());
            match.reset();
            if (m == result::WindowClosed)
                return;
        }
    }
}

} // namespace rkt2
