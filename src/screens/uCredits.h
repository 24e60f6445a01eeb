#pragma once
// The credits: 56 seconds of roles and thanks on the framed white page, ending
// with a line that tells the player of the backstage screen. The menu runs it
// from its "Credits" item; any key ends it with 0.

#include "uScriptedScreen.h"

namespace rkt2 {

class TCreditSession : public TScriptedScreen {
  public:
    TCreditSession();
};

} // namespace rkt2
