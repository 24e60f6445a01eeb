/*
 * Advances a 64-bit state and scrambles it into 32-bit draws, from which bounded integers and
 * fractions are made. The free functions share one generator, so an added or dropped draw shifts
 * every later result. Below may use several draws.
 */
#include "Random.h"

#include <chrono>

namespace rkt2 {

void TRandom::Seed(uint64_t seed)
{
    seed_ = seed;
    state_ = 0;
    inc_ = (seed << 1u) | 1u;
    Next32();
    state_ += seed;
    Next32();
}

uint32_t TRandom::Next32()
{
    uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<uint32_t>(old >> 59u);
    // The mask turns a rotation of 0 into a shift by 0; a shift by 32 would be undefined.
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31u));
}

int32_t TRandom::Below(int32_t n)
{
    if (n <= 0)
        return 0;
    // Lemire's multiply-and-reject: exact uniformity without a division per draw.
    auto range = static_cast<uint32_t>(n);
    uint64_t m = uint64_t(Next32()) * range;
    auto low = static_cast<uint32_t>(m);
    if (low < range) {
        // This is 2^32 mod n: for n = 10 it is 6, so low halves 0 to 5 are redrawn.
        uint32_t threshold = (0u - range) % range;
        while (low < threshold) {
            m = uint64_t(Next32()) * range;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int32_t>(m >> 32);
}

double TRandom::Unit()
{
    return Next32() * (1.0 / 4294967296.0);
}

TRandom& Rng()
{
    static TRandom generator;
    return generator;
}

void Randomize()
{
    auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    Rng().Seed(static_cast<uint64_t>(now));
}

void RandSeed(uint64_t seed)
{
    Rng().Seed(seed);
}

int32_t Random(int32_t n)
{
    return Rng().Below(n);
}

double Random()
{
    return Rng().Unit();
}

} // namespace rkt2
