#pragma once
// Moving rectangles with their own picture: the base of bats, balls and
// scoreboards, and the ball and the bat themselves.
//
// Everything in a match moves by one protocol, for all objects together:
// BeginFrame (clear forces, plan to commit); requests and AddForce; Move (dt)
// computes NextPosition from the old velocity, then integrates the velocity;
// the collision pass may rewrite Position / NextPosition / Velocity and clear
// CommitMove; EndFrame commits NextPosition; Draw. Keeping the next position
// apart from the current one lets the collision pass see each object's whole
// motion of the frame before anything is committed.
//
// All physics quantities are single-precision floats (pixels, seconds); the
// arithmetic is done in double and rounded where a value is stored, so results
// are the same on every build (-ffp-contract=off).

#include <cstdint>

#include "gfx/Surfaces.h"
#include "sim/QRVector2D.h"

namespace rkt2 {

class TPlayField;

class TGameObject {
  public:
    // The picture is width x height, clamped to what the 640 x 480 court can
    // show (1..640 x 1..480) so that a nonsense setup cannot make us allocate
    // without bound; Width and Height keep the values given for the physics.
    TGameObject(int32_t width, int32_t height);
    virtual ~TGameObject() = default;
    TGameObject(const TGameObject&) = delete;
    TGameObject& operator=(const TGameObject&) = delete;

    virtual void BeginFrame();
    virtual void EndFrame();
    virtual void Move(float dt);
    virtual void Draw();

    void AddForce(const TVector2D& a);
    // Fills the whole picture and remembers the colour (0x00RRGGBB).
    void SetColor(uint32_t c);
    void SetColorKey(uint32_t c);
    void ClearColorKey();

    TSurface Picture;
    bool CommitMove = false;
    TVector2D Acceleration; // px/s^2, summed over this frame
    int32_t Width = 0;      // px
    int32_t Height = 0;     // px
    uint32_t Color = 0;     // 0x00RRGGBB last filled by SetColor
    TVector2D NextPosition; // top-left corner after this frame's Move
    TVector2D Position;     // top-left corner, px; where it is drawn
    TVector2D Velocity;     // px/s
};

// Strict on every side: rectangles that only touch do not overlap.
bool Overlaps(const TGameObject& a, const TGameObject& b);

class TBall : public TGameObject {
  public:
    TBall(int32_t width, int32_t height);

    void Move(float dt) override;
    // Spin := Spin / 2 + s, limited to +-MaxSpin.
    void AddSpin(float s);

    float IdleTime = 0.0f;         // s since the last bat contact or serve
    float Damp = 0.2f;             // damping above MinSpeed (times dt twice per frame)
    float SpinDamp = 0.6f;         // 1/s
    float MaxSpin = 1.0f;          // limit of Spin, either sign
    float SpinFactor = 500.0f;     // px/s^2 per unit of spin
    float MaxSpeed = 900.0f;       // px/s
    float MinSpeed = 400.0f;       // px/s
    float PushFactor = 2.0f;       // share of the ball's speed pushed onto a bat at contact
    bool ChangeColor = false;      // the colour follows the spin
    float Spin = 0.0f;             // -MaxSpin..MaxSpin; positive pushes the ball down
    bool Curve = false;            // spin turns the flight instead of pushing vertically
    bool Held = false;             // a bat holds it for serving; no collisions then
    uint32_t BaseColor = 0xFFFFFF; // 0x00RRGGBB without spin
    uint32_t SpinColor = 0x00FF00; // 0x00RRGGBB at spin 1 or more
};

// Bat requests, set each frame between BeginFrame and Move.
constexpr uint8_t brUp = 1;
constexpr uint8_t brDown = 2;
constexpr uint8_t brLeft = 4;
constexpr uint8_t brRight = 8;

class TBat : public TGameObject {
  public:
    TBat(int32_t width, int32_t height);

    void BeginFrame() override;
    void Move(float dt) override;

    TPlayField* PlayField = nullptr; // not owned; gives the areas and the configuration
    float Accel = 6000.0f;           // px/s^2 per request
    float MaxSpeed = 600.0f;         // px/s
    float Damp = 6.0f;               // 1/s
    float SpinFactor = 1.5f;         // spin given at a contact per unit of vy / MaxSpeed
    float HitFactor = 1.0f;          // share of the bat's speed passed to the ball
    float ReflectionFactor = 1.0f;   // aimed share against a mirror reflection
    uint8_t Side = 0;                // 0 left, 1 right; anything else has no area
    TBall* HeldBall = nullptr;       // not owned
    TVector2D HoldOffset;            // held ball's place relative to Position
    int32_t Wiggles = 0;             // quick vertical reversals counted so far
    float WiggleTimer = 0.0f;        // s before Wiggles falls back to 0
    float ServeLockTimer = 0.0f;     // s during which sideways requests are ignored
    uint8_t Input = 0;               // brUp | brDown | brLeft | brRight
};

// The bat takes the ball for serving and starts the playfield's serve timer.
void GiveBall(TBat& bat, TBall& ball);
// Releases the held ball; false when there is none, or the serve timer still
// runs and force is false.
bool Serve(TBat& bat, bool force);
// Fill colour with a one-pixel edge; hollow keys out the fill.
void PaintBat(TBat& bat, uint32_t fill, uint32_t edge, bool hollow);

} // namespace rkt2
