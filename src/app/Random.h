#pragma once
// The process's one random generator. Everything random in the game (serve
// direction, computer opponents, menu message, demo choice) draws from it, so
// seeding it makes a whole match repeatable. A small PCG32: the same sequence on
// every compiler and standard library.

#include <cstdint>

namespace rkt2 {

// Everything the generator is: the seed it was last given and where its
// sequence stands. Restoring it continues the very same sequence (replays).
struct TRandomState {
    uint64_t Seed = 0;
    uint64_t State = 0;
    uint64_t Inc = 1; // always odd
    friend bool operator==(const TRandomState&, const TRandomState&) = default;
};

class TRandom {
  public:
    explicit TRandom(uint64_t seed = 0x853c49e6748fea9bULL) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t Next32();
    // Uniform over 0 .. n-1 (no modulo bias); 0 when n <= 0.
    int32_t Below(int32_t n);
    // Uniform in [0, 1).
    double Unit();

    TRandomState GetState() const { return {seed_, state_, inc_}; }
    // An even increment is made odd, as Seed makes it.
    void SetState(const TRandomState& s)
    {
        seed_ = s.Seed;
        state_ = s.State;
        inc_ = s.Inc | 1u;
    }

  private:
    uint64_t seed_ = 0;
    uint64_t state_ = 0;
    uint64_t inc_ = 0;
};

TRandom& Rng();

// Seeds the generator from the clock (start-up, the menu).
void Randomize();
void RandSeed(uint64_t seed);
// A random integer below n, uniform over 0 .. n-1.
int32_t Random(int32_t n);
// A random float in [0, 1).
double Random();

} // namespace rkt2
