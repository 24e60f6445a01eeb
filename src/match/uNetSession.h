#pragma once
// PLACEHOLDER until the network match lands: ends at once as a failed join.

#include "match/uGameSession.h"

namespace rkt2 {

class TNetSession : public TGameSession {
public:
    TNetSession(bool isHost, bool isDouble);
    void Frame(float dt) override;
    bool IsHost = false;
    bool IsDouble = false;
};

} // namespace rkt2
