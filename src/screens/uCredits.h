#pragma once
// PLACEHOLDER until the scripted screens land: a blank page that ends after
// its length or on any key.

#include "app/uSession.h"

namespace rkt2 {

class TCreditSession : public TSession {
public:
    TCreditSession() = default;
    void Frame(float dt) override;
    void KeyDown(uint16_t key) override;
    float Elapsed = 0;
};

} // namespace rkt2
