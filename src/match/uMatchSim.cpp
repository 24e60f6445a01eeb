/*
 * Steps a match from button bytes alone, copies its state out and back, and hashes it so that two
 * machines can compare. Step feeds the buttons to the playfield, which calls back into
 * BallAtBorder and BallHitBat; these keep the score, choose the next server and collect events.
 * TSimRollbackGame keeps rings of snapshots, hashes and events by frame number, so a frame stepped
 * again overwrites its earlier result. TDesyncCheck takes hashes from there once their frames are
 * confirmed and pairs them with the other machine's. A new state field has to go into Save, Load
 * and SnapshotHash together.
 */
#include "match/uMatchSim.h"

#include <algorithm>

#include "match/uGameSession.h"

namespace rkt2 {

namespace {

// The state hasher, with the snapshot's kinds of field.
struct THasher : TStateHasher {
    void U32(uint32_t v) { Add(v); }
    // Low half first. The order is part of the result, so both machines must feed it alike.
    void U64(uint64_t v)
    {
        Add(uint32_t(v));
        Add(uint32_t(v >> 32));
    }
    void B(bool v) { Byte(v ? 1 : 0); }
    void Object(const TObjectSnapshot& o)
    {
        B(o.CommitMove);
        V(o.Acceleration);
        V(o.NextPosition);
        V(o.Position);
        V(o.Velocity);
        Add(o.Color);
    }
};

// Copies the same six fields that LoadObject restores and THasher::Object hashes; the three lists
// must stay equal.
void SaveObject(const TGameObject& o, TObjectSnapshot& s)
{
    s.CommitMove = o.CommitMove;
    s.Acceleration = o.Acceleration;
    s.NextPosition = o.NextPosition;
    s.Position = o.Position;
    s.Velocity = o.Velocity;
    s.Color = o.Color;
}

void LoadObject(TGameObject& o, const TObjectSnapshot& s)
{
    o.CommitMove = s.CommitMove;
    o.Acceleration = s.Acceleration;
    o.NextPosition = s.NextPosition;
    o.Position = s.Position;
    o.Velocity = s.Velocity;
    if (o.Color != s.Color)
        o.SetColor(s.Color); // the picture follows (the ball's colour shows its spin)
}

// 31 is the five lowest bits. Step handles four directions and fire, so another button stops the
// build here until Step deals with it.
static_assert(ibAll == 31, "the bat buttons a step reads");

} // namespace

TMatchSim::TMatchSim(const TMatchSetup& setup, uint64_t seed)
    : field_(std::make_unique<TPlayField>()), random_(seed), isDouble_(setup.IsDouble)
{
    TPlayField& f = *field_;
    f.Config = setup.Config;
    // Replaces whatever lock the setup carries, so the simulation runs with its own 0.05 s.
    f.Config.ServeLock = kServeLock;
    f.SetListener(this);
    f.Generator = &random_;

    // The classic network match's bats and places: LeftBat1, RightBat1,
    // then RightBat2 and LeftBat2 at the bottom of their areas.
    TBat& left1 = f.NewBat(0);
    TBat& right1 = f.NewBat(1);
    ball_ = &f.NewBall();
    if (isDouble_) {
        const TGameConfig& c = f.Config;
        // Right before left: creation order gives the index, and ServeTargetBat and BatButtons
        // count on 2 being RightBat2 and 3 LeftBat2.
        TBat& right2 = f.NewBat(1);
        right2.Position.y = float(c.RightArea.Bottom - right2.Height);
        TBat& left2 = f.NewBat(0);
        left2.Position.y = float(c.LeftArea.Bottom - left2.Height);
        left1.Position.y = float(c.LeftArea.Top);
        right1.Position.y = float(c.RightArea.Top);
    }
    // Drawn from the seeded generator, so machines given the same seed start with the same server.
    ServeTo(uint8_t(1 + random_.Below(4)));
}

TMatchSim::~TMatchSim()
{
    // The field is destroyed after this body has run, when it must no longer call back into this
    // object.
    field_->SetListener(nullptr);
}

TBat* TMatchSim::ServeTargetBat(uint8_t t) const
{
    // Bat order: LeftBat1, RightBat1, RightBat2, LeftBat2. In a single match
    // the second bats' targets fall to the first bats.
    switch (t) {
    case stLeftBat1:
        return &field_->Bat(0);
    case stRightBat1:
        return &field_->Bat(1);
    case stLeftBat2:
        return &field_->Bat(isDouble_ ? 3 : 0);
    case stRightBat2:
        return &field_->Bat(isDouble_ ? 2 : 1);
    default:
        return nullptr;
    }
}

void TMatchSim::ServeTo(uint8_t t)
{
    TBat* bat = ServeTargetBat(t);
    if (bat == nullptr)
        return;
    // Takes the ball from any other bat first, so that two bats never hold it at once.
    for (int32_t i = 0; i < field_->BatCount(); ++i)
        if (TBat& b = field_->Bat(i); &b != bat && b.HeldBall == ball_)
            b.HeldBall = nullptr;
    GiveBall(*bat, *ball_);
}

void TMatchSim::Step(const std::array<uint8_t, kMaxSimBats>& buttons)
{
    // Done even when the match is over, so a finished match does not report its last events again.
    // Old items stay in the array, but Count hides them.
    events_.Count = 0;
    if (!over_) {
        TPlayField& f = *field_;
        f.BeginFrame();
        for (int32_t i = 0; i < f.BatCount(); ++i) {
            TBat& bat = f.Bat(i);
            const uint8_t b = uint8_t(buttons[size_t(i)] & ibAll);
            // Only the four directions become requests. Fire goes through Serve instead, and an
            // event is added only if Serve returns true.
            bat.Input |= uint8_t(b & (brUp | brDown | brLeft | brRight));
            if ((b & ibFire) != 0 && Serve(bat, false))
                events_.Add({.Kind = TSimEventKind::Served, .A = uint8_t(i)});
        }
        f.Move(kRollbackStep);
        f.Collide(kRollbackStep);
        f.EndFrame();
    }
    ++frame_;
}

// Top and bottom only report an event and return true. Left and right score a point, hand the ball
// to the next server and return false.
bool TMatchSim::BallAtBorder(TBall& ball, uint8_t border)
{
    if (border == bdTop || border == bdBottom) {
        events_.Add({.Kind = TSimEventKind::Border, .A = border, .X = ball.Position.x, .Y = Length(ball.Velocity)});
        return true;
    }
    // The point goes to the side opposite the border: a ball out on the left is the right side's.
    const int32_t side = border == bdLeft ? psRightWon : psLeftWon;
    events_.Add(
        {.Kind = TSimEventKind::Point, .A = uint8_t(side), .B = uint8_t(std::clamp(field_->RallyCount, 0, 255))});
    if (side == psRightWon)
        ++rightPoints_;
    else
        ++leftPoints_;
    // The right side is tested first, as the boards do; no two-point lead.
    const int32_t toWin = field_->Config.PointsToWin;
    // Testing over_ first keeps Won to one event per match. With 11 points to win, 11:10 is
    // enough.
    if (!over_ && (rightPoints_ >= toWin || leftPoints_ >= toWin)) {
        over_ = true;
        events_.Add({.Kind = TSimEventKind::Won, .A = uint8_t(rightPoints_ >= toWin ? psRightWon : psLeftWon)});
    }
    // The winner's side serves: its first bat, or either bat of a double.
    uint8_t t = side == psRightWon ? stRightBat1 : stLeftBat1;
    // Adding 0 or 1 needs a side's two targets to be neighbouring values, first bat first. A
    // single match draws nothing here.
    if (isDouble_)
        t = uint8_t(t + random_.Below(2));
    ServeTo(t);
    return false;
}

void TMatchSim::BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind)
{
    (void)ball;
    (void)face;
    events_.Add({.Kind = TSimEventKind::Hit, .A = bat.Side, .B = kind});
}

// In a single match only Bats[0] and Bats[1] are written, yet SnapshotHash reads all four. The
// snapshot must therefore start out default-initialised, or leftovers in the unused places would
// change the hash.
void TMatchSim::Save(TMatchSnapshot& s) const
{
    const TPlayField& f = *field_;
    s.Frame = frame_;
    for (int32_t i = 0; i < f.BatCount(); ++i) {
        const TBat& b = f.Bat(i);
        TBatSnapshot& o = s.Bats[size_t(i)];
        SaveObject(b, o.Object);
        // A flag is enough, as there is one ball. Load turns it back into a pointer to its own
        // ball, so a snapshot holds no addresses.
        o.HoldsBall = b.HeldBall != nullptr;
        o.HoldOffset = b.HoldOffset;
        o.Wiggles = b.Wiggles;
        o.WiggleTimer = b.WiggleTimer;
        o.ServeLockTimer = b.ServeLockTimer;
        o.Input = b.Input;
    }
    SaveObject(*ball_, s.Ball.Object);
    s.Ball.IdleTime = ball_->IdleTime;
    s.Ball.Spin = ball_->Spin;
    s.Ball.Curve = ball_->Curve;
    s.Ball.Held = ball_->Held;
    s.RallyCount = f.RallyCount;
    s.ServeTimer = f.ServeTimer;
    s.LeftPoints = leftPoints_;
    s.RightPoints = rightPoints_;
    s.Over = over_;
    s.Random = random_.GetState();
}

void TMatchSim::Load(const TMatchSnapshot& s)
{
    TPlayField& f = *field_;
    frame_ = s.Frame;
    for (int32_t i = 0; i < f.BatCount(); ++i) {
        TBat& b = f.Bat(i);
        const TBatSnapshot& o = s.Bats[size_t(i)];
        LoadObject(b, o.Object);
        b.HeldBall = o.HoldsBall ? ball_ : nullptr;
        b.HoldOffset = o.HoldOffset;
        b.Wiggles = o.Wiggles;
        b.WiggleTimer = o.WiggleTimer;
        b.ServeLockTimer = o.ServeLockTimer;
        b.Input = o.Input;
    }
    LoadObject(*ball_, s.Ball.Object);
    ball_->IdleTime = s.Ball.IdleTime;
    ball_->Spin = s.Ball.Spin;
    ball_->Curve = s.Ball.Curve;
    ball_->Held = s.Ball.Held;
    f.RallyCount = s.RallyCount;
    f.ServeTimer = s.ServeTimer;
    leftPoints_ = s.LeftPoints;
    rightPoints_ = s.RightPoints;
    over_ = s.Over;
    random_.SetState(s.Random);
    // Events are not in the snapshot; those still here belong to a step that has just been undone.
    events_.Count = 0;
}

uint64_t TMatchSim::Hash() const
{
    return MatchStateHash(*field_, leftPoints_, rightPoints_, over_);
}

uint64_t TMatchSim::FullHash() const
{
    // A fresh snapshot leaves unused bats at their defaults, as the rollback ring does, so both
    // ways of hashing agree on the same state.
    TMatchSnapshot s;
    Save(s);
    return SnapshotHash(s);
}

void TSimRollbackGame::SaveState(uint32_t frame)
{
    TMatchSnapshot& s = snapshots_[frame % snapshots_.size()];
    sim_.Save(s);
    // Four slots, one per interval: frame 120 goes to slot 2 and frame 360 overwrites it. Saving a
    // frame again after a rollback replaces its hash too.
    if (frame % TDesyncCheck::kInterval == 0)
        hashes_[(frame / TDesyncCheck::kInterval) % hashes_.size()] = {frame, SnapshotHash(s)};
}

std::optional<uint64_t> TSimRollbackGame::HashOf(uint32_t frame) const
{
    const THashSlot& h = hashes_[(frame / TDesyncCheck::kInterval) % hashes_.size()];
    // The stored frame number tells whether the slot still belongs to this frame: after frame 360
    // is saved, asking for 120 gives nothing.
    if (frame % TDesyncCheck::kInterval != 0 || h.Frame != frame)
        return std::nullopt;
    return h.Hash;
}

// Returns at most one hash per call. With next_ at 60 and 200 frames confirmed, the loop skips to
// 120 (200 >= 180, but not >= 240) and the hash of 120 is sent.
std::optional<THashMsg> TDesyncCheck::Poll(const TSimRollbackGame& game, uint32_t confirmedFrames)
{
    // Seconds confirmed long ago (no Poll for a while) are gone: the next counts.
    while (confirmedFrames >= next_ + 2 * kInterval)
        next_ += kInterval;
    // Equality is enough: 60 confirmed frames are 0 to 59, which settle the state at the start of
    // frame 60.
    if (confirmedFrames < next_)
        return std::nullopt;
    const auto h = game.HashOf(next_);
    if (!h)
        return std::nullopt; // not stepped yet (or, far behind, gone: the next one counts)
    const uint32_t frame = next_;
    // Moved on only after a hash was found; otherwise the next Poll tries the same frame again.
    next_ += kInterval;
    own_[SlotOf(frame)] = {frame, *h};
    Compare(frame);
    return THashMsg{frame, *h};
}

std::optional<THashMsg> TDesyncCheck::OwnHash(uint32_t frame, uint64_t hash)
{
    if (frame == 0 || frame % kInterval != 0)
        return std::nullopt;
    own_[SlotOf(frame)] = {frame, hash};
    Compare(frame);
    return THashMsg{frame, hash};
}

void TDesyncCheck::Receive(const THashMsg& m)
{
    if (m.Frame == 0 || m.Frame % kInterval != 0)
        return;
    // Either machine's hash may come first. Both ways in store theirs and call Compare, which acts
    // once the pair is complete.
    remote_[SlotOf(m.Frame)] = {m.Frame, m.Hash};
    Compare(m.Frame);
}

void TDesyncCheck::Compare(uint32_t frame)
{
    const TSlot& a = own_[SlotOf(frame)];
    const TSlot& b = remote_[SlotOf(frame)];
    // Frames 480 apart share a slot (60 and 540 both use slot 1), so both numbers must match
    // before the hashes mean anything.
    if (a.Frame != frame || b.Frame != frame)
        return;
    ++compared_;
    if (a.Hash != b.Hash && !desync_)
        desync_ = frame;
}

// The frame is not checked, so the caller must ask only for one still in the ring; an older one
// would load a newer state.
void TSimRollbackGame::LoadState(uint32_t frame)
{
    sim_.Load(snapshots_[frame % snapshots_.size()]);
}

std::array<uint8_t, kMaxSimBats> TSimRollbackGame::BatButtons(const TFrameButtons& local,
                                                              const TFrameButtons& remote) const
{
    // Bat order: LeftBat1, RightBat1, RightBat2, LeftBat2.
    const TFrameButtons& left = isHost_ ? remote : local;
    const TFrameButtons& right = isHost_ ? local : remote;
    // On the host, local buttons go to bats 1 and 2 and remote ones to 0 and 3. In a single match
    // Step ignores the last two entries.
    return {left[0], right[0], right[1], left[1]};
}

void TSimRollbackGame::AdvanceFrame(uint32_t frame, const TFrameButtons& local, const TFrameButtons& remote)
{
    sim_.Step(BatButtons(local, remote));
    events_[frame % kEventFrames] = sim_.Events();
}

// The field order is part of the hash. Frame is included, so the same court at two different
// frames is hashed from different input.
uint64_t SnapshotHash(const TMatchSnapshot& s)
{
    THasher h;
    h.U32(s.Frame);
    for (const TBatSnapshot& b : s.Bats) {
        h.Object(b.Object);
        h.B(b.HoldsBall);
        h.V(b.HoldOffset);
        h.U32(uint32_t(b.Wiggles));
        h.F(b.WiggleTimer);
        h.F(b.ServeLockTimer);
        h.Byte(b.Input);
    }
    h.Object(s.Ball.Object);
    h.F(s.Ball.IdleTime);
    h.F(s.Ball.Spin);
    h.B(s.Ball.Curve);
    h.B(s.Ball.Held);
    h.U32(uint32_t(s.RallyCount));
    h.F(s.ServeTimer);
    h.U32(uint32_t(s.LeftPoints));
    h.U32(uint32_t(s.RightPoints));
    h.B(s.Over);
    h.U64(s.Random.Seed);
    h.U64(s.Random.State);
    h.U64(s.Random.Inc);
    return h.h;
}

} // namespace rkt2
