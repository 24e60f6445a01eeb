#pragma once
// TAISession: one person against the computer. The person plays the right bat
// with the key set Keys1; the computer plays the left bat through Think, which
// each of the five levels (uAI_1 .. uAI_5) implements.
//
// The base offers the levels a straight-line prediction of where the ball will
// cross a vertical line and two steering operations that turn a wanted band of
// positions into bat requests. Requests are accelerations, not positions: a
// steered bat may overshoot its band and is then steered back.
//
// The decision state (State, Timer, Aim) is shared by every level; the base
// keeps the transitions common to all of them (a serve, a point), each level
// adds its own in Served, BallHitBat and Think.

#include <cstdint>
#include <string>

#include "match/uGameSession.h"
#include "sim/QRVector2D.h"

namespace rkt2 {

// Decision states of the computer opponents.
constexpr uint8_t aiServing = 0;       // the computer holds the ball and is to serve
constexpr uint8_t aiBallAway = 1;      // the computer served or returned; the ball goes to the person
constexpr uint8_t aiBallComing = 2;    // the person served or returned; the ball comes to the computer
constexpr uint8_t aiStroke = 3;        // level 5: the computer is making its stroke
constexpr uint8_t aiPersonServing = 4; // the person holds the ball (level 3: also after its own return)

class TAISession : public TGameSession {
  public:
    // The user's court; the physics setup of the level (ConfigsPath + the
    // setting AIConfig<level> + ".ini", the same rule as Userconfig); the
    // bats, the ball; the boards read the name and "You"; the person holds
    // the ball. Level is 1..5 (others are clamped).
    // With a replay: its courts and physics setup instead of the user's.
    TAISession(const std::string& displayName, int32_t level, const TReplayStart* replay = nullptr);

    void Frame(float dt) override;
    void Served(TBat& bat) override;
    void PointScored(int32_t side) override;
    TReplayStart ReplayStart() const override;
    // Adds requests to the computer's bat and may serve with it. Runs after the
    // playfield's BeginFrame cleared the requests, so it only adds.
    virtual void Think(TBat& bat, float dt) = 0;

    // The height of the ball's centre where its top-left corner would cross
    // the line at x, flying straight (bounces and spin not foreseen). False
    // when the ball moves vertically or the answer is not strictly inside the
    // 480-pixel screen; y is delivered whenever vx is not 0.
    static bool PredictBallY(const TBall& ball, float x, float& y);
    // Requests that bring the bat's centre into [min, max]; nothing when inside
    // (the bounds themselves included).
    static void SteerX(TBat& bat, float min, float max);
    static void SteerY(TBat& bat, float min, float max);

    TBat* AIBat = nullptr;    // side 0, owned by the playfield
    TBat* HumanBat = nullptr; // side 1, owned by the playfield
    TBall* Ball = nullptr;    // owned by the playfield
    int32_t Level = 1;        // 1..5

    uint8_t State = aiPersonServing;
    float Timer = 0.0f; // s; shared by every state that waits or wanders, not reset on a change of state
    TVector2D Aim;      // a target drawn at random or derived from the person's bat

  protected:
    // The end of creation, run by each level's constructor once its own
    // overrides are in place: Served (computer's bat) lets the level set its
    // starting values, then both boards slide in.
    void StartMatch();

    // Shared steps of the levels.
    // Every `period` seconds draws Aim (x: -2..1, then y: 0..480 - bat height)
    // and steers the bat's centre toward that band.
    void Wander(TBat& bat, float dt, float period);
    // Serves (not forced) once the serve delay allows: then the ball is away
    // and Served runs. True when the ball went.
    bool ServeWhenReady(TBat& bat);
    // Steers toward a predicted crossing height of the ball.
    void Track(TBat& bat, float y);
    // The ball's left edge is less than 30 px beyond the bat's front face.
    bool Within30(const TBat& bat) const;
};

// Upper-bounded index into Settings.AIConfig for a level.
int32_t AIConfigIndex(int32_t level);

} // namespace rkt2
