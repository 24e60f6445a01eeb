#pragma once
// The physics configuration: every number that shapes the feel of play, read
// from a physics setup file (section "GameConfig" of an INI file in the configs
// folder). The playfield holds one record by value; bats and balls copy the
// fields that concern them when they are created, the rest is read at use.

#include <cstdint>
#include <string>

#include "app/utils.h"

namespace rkt2 {

struct TGameConfig {
    int32_t PointsToWin = 15;           // points that win a match
    float BatReflectionFactor = 0.8f;   // 0..1: aimed share against a mirror reflection; also the aim (rad) at r = 1
    float BatMaxSpeed = 350.0f;         // px/s; also the range of a serve's random vertical speed
    float BatAccel = 90000.0f;          // px/s^2 per direction request
    float BatDamp = 18.0f;              // 1/s: deceleration per unit of speed
    float BatHitFactor = 1.0f;          // share of the bat's speed passed to the ball at a contact
    int32_t BatWidth = 20;              // px
    int32_t BatHeight = 60;             // px
    float BatSpinFactor = 1.0f;         // spin per unit of (bat vertical speed / BatMaxSpeed)
    float BatServeFactor = 0.7f;        // 0..1: weight of the bat's own vertical speed in a serve
    float ServeLock = 0.0f;             // s without sideways requests after a serve; never read from a file
    float BallMaxSpeed = 860.0f;        // px/s
    float BallMinSpeed = 400.0f;        // px/s: slower balls speed up; horizontal speed of a serve
    float BallSpinFactor = 600.0f;      // px/s^2 per unit of spin (or turn rate with crazy spin)
    float BallMaxSpin = 10.0f;          // spin limit, either sign
    float BallDamp = 0.2f;              // 1/s^2-ish damping above BallMinSpeed (applied times dt twice)
    float BallSpinDamp = 0.3f;          // 1/s: spin decay
    float BallPushFactor = 0.0f;        // share of the ball's speed pushed back onto the bat at a contact
    bool BallChangeColor = true;        // the ball's colour follows its spin
    int32_t BallSize = 16;              // px, side of the square ball
    bool BallCrazySpin = false;         // spin turns the flight instead of pushing the ball up or down
    float BallElasticity = 0.8f;        // 0..1: speed kept at a fast border bounce and at a still-bat contact
    float SmashThreshold = 100.0f;      // px/s of sideways bat speed above which a contact is a smash
    float SpinThreshold = 40.0f;        // px/s of vertical bat speed above which a contact is a spin hit
    TRect PlayArea{0, 10, 640, 470};    // the court: bounce at top/bottom, out past left/right
    TRect LeftArea{0, 10, 170, 470};    // where the left bat may be
    TRect RightArea{470, 10, 640, 470}; // where the right bat may be

    friend bool operator==(const TGameConfig&, const TGameConfig&) = default;
};

// Fills every field from section "GameConfig" of the file; a missing file, key
// or unreadable value gives the field's default. An empty name gives every
// default. Floats use the decimal comma ("0,8"); ServeLock is always 0 after.
void LoadGameConfig(const std::string& fileName, TGameConfig& config);
void LoadDefaultGameConfig(TGameConfig& config);

// The float reader of setup files, exposed for tests: "[sign] digits [,digits]
// [exponent]" with blanks around. Anything else (a decimal point, junk, a value
// that is not finite in single precision) gives def.
float ParseConfigFloat(const std::string& text, float def);

} // namespace rkt2
