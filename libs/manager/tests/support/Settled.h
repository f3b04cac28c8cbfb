#pragma once
// A count of what a process holds, read once it has stopped changing: threads and descriptors
// of work just ended go a moment later, so a count read at once may still hold them.

#include <chrono>
#include <functional>

namespace test_support {

// The value `read` gives once it has stayed the same for a second and five reads, `pause` (a
// sleep or a turn of an event loop) between the reads, so that one long pause of a loaded
// machine does not stand for a second of them; the last one read when it has not settled in
// 30 s. Fit for a count taken before some work: one still too high there only makes the check
// milder.
template <class Value>
Value settled(const std::function<Value()>& read, const std::function<void()>& pause)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    Value last = read();
    auto since = Clock::now();
    int sameReads = 1;
    while ((sameReads < 5 || Clock::now() - since < std::chrono::seconds(1)) && Clock::now() < deadline) {
        pause();
        const Value now = read();
        if (now == last)
            ++sameReads;
        else
            last = now, since = Clock::now(), sameReads = 1;
    }
    return last;
}

// The first value `read` gives that `fits` takes and goes on taking for a second and at least
// five reads, `pause` between them (one long pause between two reads, a stall of a loaded
// machine, does not stand for a second of reads); when none held so long before the deadline,
// the last one `fits` did not take, so that a count going up and down until then fails however
// its last read fell. A count after the work, compared with the one before, is read so: what
// the ended work still holds may go after any pause on a loaded machine, so no plateau tells
// that it is gone; a leak never fits for long and fails at the deadline. The second keeps a
// count that dips for a moment (a thread of the ended work gone before a leaked one starts, a
// count of several reads taken while threads come and go) from hiding a leak.
template <class Value>
Value firstFitting(const std::function<Value()>& read, const std::function<bool(const Value&)>& fits,
                   const std::function<void()>& pause, std::chrono::seconds wait = std::chrono::seconds(30))
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    Value last = read();
    bool fitting = fits(last);
    Value lastUnfitting = last;
    auto fittingSince = Clock::now();
    int fittingReads = fitting ? 1 : 0;
    const auto heldLongEnough = [&] {
        return fitting && fittingReads >= 5 && Clock::now() - fittingSince >= std::chrono::seconds(1);
    };
    while (!heldLongEnough() && Clock::now() < deadline) {
        pause();
        last = read();
        const bool fitsNow = fits(last);
        if (fitsNow && !fitting)
            fittingSince = Clock::now(), fittingReads = 0;
        if (fitsNow)
            ++fittingReads;
        if (!fitsNow)
            lastUnfitting = last;
        fitting = fitsNow;
    }
    return heldLongEnough() || fits(lastUnfitting) ? last : lastUnfitting;
}

} // namespace test_support
