#pragma once
// The transport's clock: the search, connect and hello time-outs, the silence
// after which a vanished machine is given up and the network simulator's
// delays all read it. The game runs on the steady clock; a test puts a clock
// of its own in its place so those times pass without waiting. ENet keeps a
// clock of its own (resends, pings, its own time-outs); a test that moves our
// clock moves ENet's by the same amount with enet_time_set, so ENet's own
// time-outs run unchanged, only sooner.
// Waiting for the network to deliver (Service's wait) stays real time: that is
// a wait for the other machine, not a time-out.

#include <chrono>
#include <functional>

namespace rkt2 {

using TNetClock = std::chrono::steady_clock;

TNetClock::time_point NetNow();
// Empty: the steady clock again.
void SetNetClock(std::function<TNetClock::time_point()> now);

} // namespace rkt2
