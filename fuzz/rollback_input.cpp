// Fuzz target: what the other machine of a rollback match may send. The
// input is cut into payloads (a length byte, then that many bytes); each is
// read as an input message (for a match of one or two bats a machine, the
// first byte's choice), as a state hash message and as the hello of the
// match's start (which must read back the same once written), then a rollback engine
// driving a real match simulation and the desync check take it, and the
// engine steps a frame. Whatever was
// sent, a written message must read back the same, the engine must never go
// back further than its window nor step past the frames it may guess, and
// the simulation must stay finite.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "match/uMatchSim.h"
#include "net/Rollback.h"
#include "net/RollbackWire.h"

namespace {

using namespace rkt2;

bool Finite(const TVector2D& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

void CheckRoundTrip(const TInputMsg& m, uint8_t bats)
{
    const TInputBytes e = EncodeInput(m);
    const auto back = DecodeInput(e.Bytes.data(), e.Size, bats);
    if (!back || back->Count != m.Count || back->FirstFrame != m.FirstFrame || back->Ack != m.Ack ||
        back->SenderFrame != m.SenderFrame || back->Buttons != m.Buttons || back->Paused != m.Paused)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t bats = (data[0] & 1) != 0 ? 2 : 1;
    const bool isHost = (data[0] & 2) != 0;
    TMatchSetup setup;
    setup.IsDouble = bats == 2;
    TMatchSim sim(setup, 1);
    TSimRollbackGame game(sim, isHost);
    TRollbackEngine engine(game, bats, data[0] >> 2);
    TDesyncCheck check;

    size_t at = 1;
    uint32_t stepped = 0;
    while (at < size) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        const uint8_t* payload = data + at + 1;
        at += 1 + n;
        if (const auto m = DecodeInput(n > 0 ? payload : nullptr, uint32_t(n), bats)) {
            CheckRoundTrip(*m, bats);
            engine.Receive(*m);
        }
        if (const auto hello = DecodeHello(n > 0 ? payload : nullptr, uint32_t(n))) {
            if (hello->Bats < 1 || hello->Bats > kMaxBatsPerMachine || hello->GameVersion.size() >= kHelloVersionField)
                std::abort();
            const auto e = EncodeHello(*hello);
            const auto back = DecodeHello(e.data(), kHelloMsgSize);
            if (!back || back->GameVersion != hello->GameVersion || back->Seed != hello->Seed ||
                back->Protocol != hello->Protocol || back->Bats != hello->Bats)
                std::abort();
        }
        if (const auto h = DecodeHash(n > 0 ? payload : nullptr, uint32_t(n))) {
            const auto e = EncodeHash(*h);
            const auto back = DecodeHash(e.data(), kHashMsgSize);
            if (n != kHashMsgSize || !back || back->Frame != h->Frame || back->Hash != h->Hash)
                std::abort();
            check.Receive(*h);
        }
        const uint32_t before = engine.Frame();
        const bool advanced = engine.Advance({uint8_t(n), uint8_t(n >> 1)});
        stepped += advanced ? 1 : 0;
        if (engine.Frame() != before + (advanced ? 1 : 0) || engine.Frame() != stepped)
            std::abort();
        if (engine.Stats().MaxDepth > TRollbackEngine::kWindow)
            std::abort();
        if (engine.Frame() - engine.ConfirmedFrames() > TRollbackEngine::kWindow)
            std::abort();
        if (sim.Frame() != engine.Frame())
            std::abort();
        // Own hashes only of confirmed seconds, in order.
        if (const auto own = check.Poll(game, engine.ConfirmedFrames()))
            if (own->Frame % TDesyncCheck::kInterval != 0 || own->Frame > engine.ConfirmedFrames())
                std::abort();
    }
    for (int32_t i = 0; i < sim.BatCount(); ++i)
        if (!Finite(sim.Field().Bat(i).Position) || !Finite(sim.Field().Bat(i).Velocity))
            std::abort();
    if (!Finite(sim.Ball().Position) || !Finite(sim.Ball().Velocity))
        std::abort();
    return 0;
}
