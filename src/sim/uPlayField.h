#pragma once
// The court of one match as a simulation: it owns the bats and balls, holds the
// physics configuration, steps everything through a frame and reports to a
// listener what happened. It knows nothing of scores, keys, sounds or network.
//
// One frame, driven by the match:
//   BeginFrame   bats (list order), then balls
//   (the match sets bat requests and may Serve)
//   Move (dt)    bats, then balls (held ones too), then the serve timer runs down
//   Collide (dt) for each free ball: every bat (CollideBallBat), then the
//                borders; then bat against bat for bats of the same side
//   EndFrame     bats commit and carry their held balls, then balls commit
//   Draw         bats, then balls
// Nothing is allocated during a frame. Single-threaded: the listener is called
// from inside Collide and must not free the playfield, its bats or its balls.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Random.h"
#include "sim/QRVector2D.h"
#include "sim/uConfig.h"
#include "sim/uGameObject.h"

namespace rkt2 {

// Borders of BallAtBorder: the ball passed PlayArea's ...
constexpr uint8_t bdLeft = 1;
constexpr uint8_t bdRight = 2;
constexpr uint8_t bdTop = 3;
constexpr uint8_t bdBottom = 4;

// Faces of BallHitBat: the bat's ...
constexpr uint8_t bfLeft = 1;
constexpr uint8_t bfRight = 2;
constexpr uint8_t bfTop = 3;
constexpr uint8_t bfBottom = 4;

// Kinds of BallHitBat.
constexpr uint8_t hkNormal = 0;
constexpr uint8_t hkSpin = 1;
constexpr uint8_t hkSmash = 2;
constexpr uint8_t hkTopBottom = 3;

// Told of what happens on the court; implemented by the match session and the
// demo. The playfield never frees its listener.
class IPlayFieldListener {
  public:
    virtual ~IPlayFieldListener() = default;
    // Border 1..4 (bdLeft..bdBottom). True bounces the ball; false lets it fly on.
    virtual bool BallAtBorder(TBall& ball, uint8_t border) = 0;
    // Called after ball and bat have been changed. Face 1..4, kind 0..3.
    virtual void BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind) = 0;
};

// The playfield's balls; owns them.
class TBallList {
  public:
    explicit TBallList(TPlayField& playField) : PlayField(playField) { items_.reserve(8); }
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TBall& operator[](int32_t i) const { return *items_[static_cast<size_t>(i)]; }
    TBall& Items(int32_t i) const { return (*this)[i]; }
    TBall& Add(std::unique_ptr<TBall> ball);
    void Clear() { items_.clear(); }

    TPlayField& PlayField;

  private:
    std::vector<std::unique_ptr<TBall>> items_;
};

class TPlayField {
  public:
    TPlayField();
    ~TPlayField();
    TPlayField(const TPlayField&) = delete;
    TPlayField& operator=(const TPlayField&) = delete;

    void SetListener(IPlayFieldListener* listener) { Listener = listener; }
    // Reads a setup file into Config. Existing bats and balls keep what they copied.
    void LoadConfig(const std::string& fileName);

    // Creates, places and adds a bat of side 0 (left) or 1 (right). Owned here.
    TBat& NewBat(uint8_t side);
    // Creates and adds a ball at (0, 0), at rest. Owned here.
    TBall& NewBall();

    int32_t BatCount() const { return static_cast<int32_t>(bats_.size()); }
    TBat& Bat(int32_t i) const { return *bats_[static_cast<size_t>(i)]; }

    void BeginFrame();
    void Move(float dt);
    void Collide(float dt);
    void EndFrame();
    void Draw();

    // Start position in the bat's area (horizontally at its outer edge).
    void PlaceBat(TBat& bat);
    // Keeps the bat's NextPosition inside its area, stopping it at an edge.
    void ClampBat(TBat& bat);
    // Border test of one ball against PlayArea (part of Collide).
    void CollideBorders(TBall& ball);
    // Two bats of one side that overlap are pushed apart (part of Collide).
    void CollideBats(TBat& a, TBat& b);

    IPlayFieldListener* Listener = nullptr; // not owned
    int32_t RallyCount = 0;                 // contacts since the last serve
    float ServeTimer = 0.0f;                // s; while > 0 a held ball cannot be served unless forced
    float ServeDelay = 1.4f;                // s given to ServeTimer whenever a bat gets the ball
    TGameConfig Config;
    TBallList Balls;
    // What a serve draws from. Not owned; nullptr: the process's generator.
    // A rollback match gives its court a generator of its own, so that its
    // snapshots hold every draw and nothing outside the court (sounds, the
    // menu) can take a number from between two frames.
    TRandom* Generator = nullptr;

  private:
    std::vector<std::unique_ptr<TBat>> bats_;
};

// The area a bat may move in, or nullptr for a side that has none.
const TRect* BatArea(const TBat& bat);

// Ball against one bat for this frame's motion; on a contact, the response and
// the listener's BallHitBat. The ball must not be held.
void CollideBallBat(TPlayField& playField, TBall& ball, TBat& bat, float dt);
// Whether segment CD crosses segment AB; C may lie on AB's line, D may not
// (the strict and non-strict comparisons decide grazing paths).
bool SegmentsCross(const TVector2D& A, const TVector2D& B, const TVector2D& C, const TVector2D& D);
// The ball's answer to meeting the bat's face 1..4, then the listener's event.
void HitResponse(TPlayField& playField, TBall& ball, TBat& bat, uint8_t face);

} // namespace rkt2
