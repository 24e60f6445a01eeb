#pragma once
// The champion's introduction: 26 seconds presenting Virtual Quasar, the
// strongest computer opponent, beside its portrait. One of the three screens
// the menu shows when left alone; any key ends it with 0.

#include "uScriptedScreen.h"

namespace rkt2 {

class TVQRSession : public TScriptedScreen {
  public:
    TVQRSession();
};

} // namespace rkt2
