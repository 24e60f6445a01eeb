#include "net/Rollback.h"

#include <algorithm>

namespace rkt2 {

namespace {

TFrameButtons Masked(const TFrameButtons& b, uint8_t bats)
{
    TFrameButtons out{};
    for (uint8_t i = 0; i < bats; ++i)
        out[i] = uint8_t(b[i] & kButtonMask);
    return out;
}

} // namespace

TRollbackEngine::TRollbackEngine(IRollbackGame& game, uint8_t bats, uint32_t inputDelay)
    : game_(game), bats_(std::clamp<uint8_t>(bats, 1, kMaxBatsPerMachine)), delay_(std::min(inputDelay, kMaxInputDelay))
{
    // The frames before the delay's first input: nothing pressed (the ring
    // starts empty).
    localNext_ = delay_;
}

uint32_t InputDelayForRoundTrip(uint32_t roundTripMs)
{
    // One frame is 1000/60 ms: frames = (rtt / 2) * 60 / 1000, rounded down.
    const uint64_t frames = uint64_t(roundTripMs) * 60 / 2000;
    return uint32_t(std::min<uint64_t>(frames, TRollbackEngine::kMaxInputDelay));
}

bool TRollbackEngine::CanAdvance() const
{
    return frame_ - ConfirmedFrames() < kWindow && localNext_ - remoteAck_ < kMaxUnacked;
}

int32_t TRollbackEngine::FramesAhead() const
{
    const int64_t d = int64_t(frame_) - int64_t(remoteFrame_);
    return int32_t(std::clamp<int64_t>(d, -int64_t(kRing), int64_t(kRing)));
}

TFrameButtons TRollbackEngine::RemoteFor(uint32_t frame) const
{
    if (frame < remoteKnown_)
        return remote_[frame % kRing];
    // Predicted: the last known buttons held on.
    return remoteKnown_ > 0 ? remote_[(remoteKnown_ - 1) % kRing] : TFrameButtons{};
}

void TRollbackEngine::Step(uint32_t frame)
{
    game_.SaveState(frame);
    const TFrameButtons remote = RemoteFor(frame);
    used_[frame % kRing] = remote;
    game_.AdvanceFrame(frame, local_[frame % kRing], remote);
}

bool TRollbackEngine::Advance(const TFrameButtons& local)
{
    if (!CanAdvance()) {
        ++stats_.WaitingFrames;
        return false;
    }
    if (localNext_ == frame_ + delay_) {
        local_[localNext_ % kRing] = Masked(local, bats_);
        ++localNext_;
    }
    if (firstWrong_) {
        const uint32_t from = *firstWrong_;
        firstWrong_.reset();
        game_.LoadState(from);
        const uint32_t depth = frame_ - from;
        ++stats_.Rollbacks;
        stats_.FramesResimulated += depth;
        stats_.MaxDepth = std::max(stats_.MaxDepth, depth);
        for (uint32_t f = from; f < frame_; ++f)
            Step(f);
    }
    Step(frame_);
    ++frame_;
    return true;
}

void TRollbackEngine::Receive(const TInputMsg& m)
{
    if (m.Bats != bats_)
        return;
    // An acknowledgement only moves forward, and never past what was sent.
    if (m.Ack > remoteAck_ && m.Ack <= localNext_)
        remoteAck_ = m.Ack;
    remoteFrame_ = std::max(remoteFrame_, m.SenderFrame);

    const uint32_t count = std::min<uint32_t>(m.Count, kMaxInputFrames);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t f = uint64_t(m.FirstFrame) + i;
        if (f < remoteKnown_)
            continue; // known already (the message repeats what was not acknowledged)
        if (f > remoteKnown_ || f >= uint64_t(frame_) + kMaxLead)
            break; // a gap, or further ahead than the other machine can be
        const auto frame = uint32_t(f);
        const TFrameButtons b = Masked(m.Buttons[i], bats_);
        remote_[frame % kRing] = b;
        ++remoteKnown_;
        // A frame already stepped on a guess: wrong guesses are undone by the next Advance.
        if (frame < frame_ && b != used_[frame % kRing])
            firstWrong_ = std::min(firstWrong_.value_or(frame), frame);
    }
}

std::optional<TInputMsg> TRollbackEngine::InputMessage() const
{
    if (localNext_ == 0)
        return std::nullopt;
    TInputMsg m;
    m.Bats = bats_;
    m.Ack = remoteKnown_;
    m.SenderFrame = frame_;
    const uint32_t unacked = localNext_ - remoteAck_;
    m.FirstFrame = unacked > 0 ? remoteAck_ : localNext_ - 1;
    m.Count = uint8_t(std::clamp<uint32_t>(unacked, 1, kMaxInputFrames));
    for (uint32_t i = 0; i < m.Count; ++i)
        m.Buttons[i] = local_[(m.FirstFrame + i) % kRing];
    return m;
}

} // namespace rkt2
