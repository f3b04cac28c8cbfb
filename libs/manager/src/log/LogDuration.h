#pragma once
// How long the log has run, for its closing summary.

namespace hx {

// The seconds since logging started as the process clock counts them, so that a wall clock set
// back or forward meanwhile does not change the duration.
long secondsSinceLogStart();

} // namespace hx
