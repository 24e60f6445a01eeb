/*
 * Keeps one replaceable time source, which NetNow reads on each call and SetNetClock swaps.
 */
#include "net/NetClock.h"

namespace rkt2 {

namespace {

std::function<TNetClock::time_point()>& ClockSource()
{
    // Built empty on first use, so initialisation order across files cannot matter.
    static std::function<TNetClock::time_point()> now;
    return now;
}

} // namespace

TNetClock::time_point NetNow()
{
    const auto& now = ClockSource();
    return now ? now() : TNetClock::now();
}

void SetNetClock(std::function<TNetClock::time_point()> now)
{
    ClockSource() = std::move(now);
}

} // namespace rkt2
