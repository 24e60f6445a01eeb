#include "uNetSession.h"

namespace rkt2 {

TNetSession::TNetSession(bool isHost, bool isDouble) : TGameSession(TNoLoad{}), IsHost(isHost), IsDouble(isDouble) {}

void TNetSession::Frame(float) { Terminate(result::JoinFailed); }

} // namespace rkt2
