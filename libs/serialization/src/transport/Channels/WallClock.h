#pragma once
// The calendar time of the framed channels and of the timing logs that travel with screen
// updates: the time stamps of greeting responses and acknowledgements, every measurement of
// the flow control, and every timing-log entry and age. It is the system clock, with a test
// seam that puts another source in its place so that measurements can be shown exactly. Any
// thread.

#include "time/DateTime.h"

namespace sl {

class WallClock {
public:
    using Source = hx::time::DateTime (*)();

    static hx::time::DateTime now();
    // Test seam: null restores the system clock.
    static void setSource(Source source);
};

} // namespace sl
