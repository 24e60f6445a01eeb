#pragma once
// PLACEHOLDER until the demo lands.

#include "app/uSession.h"

namespace rkt2 {

class TDemoSession : public TSession {
public:
    TDemoSession() = default;
    void Frame(float dt) override;
    void KeyDown(uint16_t key) override;
    float DemoTime = 40;
};

} // namespace rkt2
