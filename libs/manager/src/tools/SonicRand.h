#pragma once
// hx::sonic_rand: the Park-Miller minimal standard generator (x <- 16807 x mod 2^31 - 1).
// Seeded explicitly it reproduces its sequence, which the string scrambler's key stream and
// the tests rely on. It is not a source of secrets: passwords, salts and identifiers take
// their characters from the OS random source (tools/RandomPatterns.h). No lock: one thread
// uses an object at a time.

#include "graphic/Geometry.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace hx {

class sonic_rand {
public:
    explicit sonic_rand(unsigned long seed);

    // Seeded from the moment, the process, the thread and the network hardware addresses.
    static sonic_rand create();
    static sonic_rand createWithSeed(unsigned long seed);
    static boost::shared_ptr<sonic_rand> createPtrWithSeed(unsigned long seed);
    // The 23-bit fold of x; exact as a float.
    static float createValidSeed(unsigned long x);

    void initGenerator(float seed);
    // One step; answers the new state (1 to 2^31 - 2).
    uint64_t getRand() { return longrand(); }
    uint64_t longrand();
    // Sets the state without a step; 0 becomes 1.
    void slongrand(unsigned long seed);
    // The successor of x; the state stays.
    static long nextlongrand(long x);
    // Prints 10000 steps from state 1 to standard output ("1043618065" when correct); answers 0.
    int chkrnd();

    // Stores sqrt(0.5 / (rate * 10^(snr / 10))); snr in decibels.
    void setStandardDerivation(float snr, float rate);
    float getStandardDerivation() const { return mStandardDeviation; }
    // A normally distributed deviate (mean 0, variance 1); drawn in pairs.
    float getGasDev();

    // A random rectangle inside r (four draws); an empty or inverted r comes back unchanged.
    Rect operator()(const Rect& r);

    uint64_t state() const { return mState; }

private:
    float mStandardDeviation = 0.0f;
    int32_t mNegatedSeed = 0;
    int32_t mHasSpare = 0;
    float mSpare = 0.0f;
    uint64_t mState = 1;
};

} // namespace hx
