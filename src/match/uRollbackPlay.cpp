#include "match/uRollbackPlay.h"

#include <algorithm>
#include <cmath>

namespace rkt2 {

namespace {

constexpr float kAheadSmoothing = 1.0f / 16; // share of a new sample in the average
constexpr float kRoundTripSmoothing = 1.0f / 8;

} // namespace

TRollbackPlay::TRollbackPlay(const TMatchSetup& setup, uint64_t seed, bool isHost, uint32_t inputDelay, TSend send,
                             IConfirmedFrames& confirmed)
    : confirmed_(setup, seed), live_(std::make_unique<TMatchSim>(setup, seed)), send_(std::move(send)),
      listener_(confirmed), bats_(setup.IsDouble ? 2 : 1)
{
    game_ = std::make_unique<TSimRollbackGame>(*live_, isHost);
    engine_ = std::make_unique<TRollbackEngine>(*game_, bats_, inputDelay);
}

TRollbackPlay::TRollbackPlay(const TMatchSetup& setup, uint64_t seed, IConfirmedFrames& confirmed)
    : confirmed_(setup, seed), listener_(confirmed), bats_(setup.IsDouble ? 2 : 1)
{
}

TRollbackPlay::~TRollbackPlay() = default;

void TRollbackPlay::Frame(float dt, const TFrameButtons& held, bool paused)
{
    if (!engine_)
        return;
    const float step = std::isfinite(dt) ? std::max(dt, 0.0f) : 0.0f;
    clock_ += double(step);
    if (!paused) {
        backlog_ = std::min(backlog_ + step, kMaxBacklog);
        bool waited = false;
        while (backlog_ >= kRollbackStep) {
            // Time sync: this machine runs ahead; one step less lets the
            // other come up (the average is moved by the step at once, as
            // the next reports will show it). Far ahead, sooner.
            const uint32_t every = ahead_ >= kFarAhead ? kSyncEvery / 4 : kSyncEvery;
            if (ahead_ >= kSyncThreshold && sinceHeldBack_ >= every) {
                backlog_ -= kRollbackStep;
                ahead_ -= 1.0f;
                sinceHeldBack_ = 0;
                continue;
            }
            const uint32_t frame = engine_->Frame();
            if (!engine_->Advance(held)) {
                // Time spent waiting is not made up later by racing: at
                // most the step now due stays.
                waited = true;
                backlog_ = std::min(backlog_, kRollbackStep);
                break;
            }
            sentAt_[(frame + engine_->InputDelay()) % sentAt_.size()] = clock_;
            backlog_ -= kRollbackStep;
            ++sinceHeldBack_;
        }
        waitFrames_ = waited ? waitFrames_ + 1 : 0;
    }
    Confirm();
    SendInput(paused);
}

void TRollbackPlay::SendInput(bool paused)
{
    if (auto m = engine_->InputMessage()) {
        m->Paused = paused;
        const TInputBytes b = EncodeInput(*m);
        send_(b.Bytes.data(), b.Size, false);
    }
}

void TRollbackPlay::Receive(const uint8_t* data, uint32_t size)
{
    if (data == nullptr || size == 0 || !engine_)
        return;
    if (data[0] == mtRollbackInput) {
        const auto m = DecodeInput(data, size, bats_);
        if (!m)
            return;
        engine_->Receive(*m);
        remotePaused_ = m->Paused;
        // The round trip: from sending an input to its first acknowledgement.
        const uint32_t acked = engine_->Acknowledged();
        if (acked > lastAck_) {
            const double sample = clock_ - sentAt_[(acked - 1) % sentAt_.size()];
            if (sample >= 0 && sample < 10.0)
                roundTrip_ =
                    roundTrip_ == 0 ? float(sample) : roundTrip_ + kRoundTripSmoothing * (float(sample) - roundTrip_);
            lastAck_ = acked;
        }
        // How far ahead: the other machine's report is half a round trip old.
        const float underway = roundTrip_ / 2 / kRollbackStep;
        const float sample = float(engine_->FramesAhead()) - underway;
        ahead_ += kAheadSmoothing * (sample - ahead_);
        Confirm();
        return;
    }
    if (const auto h = DecodeHash(data, size))
        desync_.Receive(*h);
}

void TRollbackPlay::Confirm()
{
    const uint32_t upTo = engine_->ConfirmedFrames();
    while (confirmed_.Frame() < upTo) {
        const uint32_t f = confirmed_.Frame();
        const TBatButtons buttons = game_->BatButtons(engine_->LocalInputOf(f), engine_->RemoteInputOf(f));
        confirmed_.Step(buttons);
        listener_.ConfirmedFrame(buttons, confirmed_);
        if (const auto h = desync_.OwnHash(confirmed_.Frame(), confirmed_.FullHash())) {
            const auto bytes = EncodeHash(*h);
            send_(bytes.data(), uint32_t(bytes.size()), true);
        }
    }
}

void TRollbackPlay::StepRecorded(const TBatButtons& buttons)
{
    confirmed_.Step(buttons);
    listener_.ConfirmedFrame(buttons, confirmed_);
}

} // namespace rkt2
