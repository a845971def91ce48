#pragma once
// The floor of a hand-over in a fast session: a round trip between two bare
// processes on one shared-memory lane of kineta's own kind, on the CPU the
// caller keeps to, each end waiting as the lane's ends do. Nothing is routed
// or done between the hops, so what a test's hand-overs cost beyond this
// count of round trips is kineta's and its modules' own work.

namespace bench {

// Median wall microseconds of one round trip, over `rounds` rounds of
// `perRound` each; 0 when the echo could not be started.
double LaneRoundTripMicros(int rounds, int perRound);

}  // namespace bench
