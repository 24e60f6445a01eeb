#pragma once
// The backstage screen: 107 seconds on how the game was made - its physics,
// its computer opponents, its courts and its sounds - then the thanks and the
// dedication. One of the three screens the menu shows when left alone; any
// key ends it with 0. The pieces it is built from are in uScreenPieces.

#include "uScreenPieces.h"
#include "uScriptedScreen.h"

namespace rkt2 {

class TBackStageSession : public TScriptedScreen {
  public:
    TBackStageSession();
};

} // namespace rkt2
