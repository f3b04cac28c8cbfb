#include "tools/SonicRand.h"

#include "threading/Threads.h"

#include <QByteArray>
#include <QNetworkInterface>

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sys/time.h>

namespace hx {

namespace {

constexpr uint64_t kModulus = 0x7FFFFFFF; // 2^31 - 1

// x <- 16807 x mod (2^31 - 1) by Carta's method, without division.
uint64_t parkMillerStep(uint64_t x)
{
    uint64_t lo = 16807 * (x & 0xFFFF);
    const uint64_t hi = 16807 * (x >> 16);
    lo += (hi & 0x7FFF) << 16;
    if (lo > kModulus)
        lo = (lo & kModulus) + 1;
    lo += hi >> 15;
    if (lo > kModulus)
        lo = (lo & kModulus) + 1;
    return lo;
}

uint64_t nonZeroState(uint64_t value)
{
    const uint64_t state = value & kModulus;
    return state == 0 ? 1 : state;
}

// The float as a 64-bit integer, saturated; 0 for values that are not numbers.
int64_t toInteger(float value)
{
    if (!std::isfinite(value))
        return 0;
    if (value >= 9.2e18f)
        return std::numeric_limits<int64_t>::max();
    if (value <= -9.2e18f)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// Folds the network hardware addresses (except loopback) into the seed material.
uint64_t mixHardwareAddresses(uint64_t entropy)
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& netInterface : interfaces) {
        if (netInterface.flags() & QNetworkInterface::IsLoopBack)
            continue;
        const QByteArray address = netInterface.hardwareAddress().toUtf8();
        for (int i = 0; i < address.size(); ++i) {
            const auto signExtended = static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(address[i])));
            entropy ^= signExtended << (8 * (i % 8));
        }
    }
    return entropy;
}

} // namespace

sonic_rand::sonic_rand(unsigned long seed) { initGenerator(createValidSeed(seed)); }

sonic_rand sonic_rand::create()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    int onStack = 0;
    uint64_t entropy = static_cast<uint64_t>(threading::GetCurrentProcessID());
    entropy ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&onStack));
    entropy ^= static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_usec);
    entropy ^= static_cast<uint64_t>(threading::GetCurrentThreadId()) << 32;
    entropy = mixHardwareAddresses(entropy);
    return sonic_rand(static_cast<unsigned long>(entropy));
}

sonic_rand sonic_rand::createWithSeed(unsigned long seed) { return sonic_rand(seed); }

boost::shared_ptr<sonic_rand> sonic_rand::createPtrWithSeed(unsigned long seed)
{
    return boost::make_shared<sonic_rand>(seed);
}

float sonic_rand::createValidSeed(unsigned long x)
{
    const auto v = static_cast<uint64_t>(x);
    return static_cast<float>((((v >> 23) ^ v) & 0x7FFFFF) ^ (v >> 46));
}

void sonic_rand::initGenerator(float seed)
{
    mHasSpare = 0;
    mSpare = 0.0f;
    const double magnitude = std::isfinite(seed) ? std::fabs(static_cast<double>(seed)) : 0.0;
    mNegatedSeed = magnitude >= 2147483648.0 ? std::numeric_limits<int32_t>::min() : -static_cast<int32_t>(magnitude);
    mState = nonZeroState(static_cast<uint64_t>(toInteger(seed)));
    mState = parkMillerStep(mState);
}

uint64_t sonic_rand::longrand()
{
    mState = parkMillerStep(mState);
    return mState;
}

void sonic_rand::slongrand(unsigned long seed) { mState = nonZeroState(seed); }

long sonic_rand::nextlongrand(long x) { return static_cast<long>(parkMillerStep(static_cast<uint64_t>(x))); }

int sonic_rand::chkrnd()
{
    std::printf("seed %ld for %ld reps...\n", 1L, 10000L);
    mState = 1;
    for (int i = 0; i < 10000; ++i)
        longrand();
    std::printf("%ld\n", static_cast<long>(mState));
    return 0;
}

void sonic_rand::setStandardDerivation(float snr, float rate)
{
    mStandardDeviation = static_cast<float>(std::sqrt(0.5 / rate / std::exp(snr * 0.2302585093)));
}

float sonic_rand::getGasDev()
{
    if (mHasSpare) {
        mHasSpare = 0;
        return mSpare;
    }
    float s1 = 0.0f;
    float s2 = 0.0f;
    float r = 0.0f;
    do {
        const float u1 = static_cast<float>(longrand()) / static_cast<float>(kModulus);
        const float u2 = static_cast<float>(longrand()) / static_cast<float>(kModulus);
        s1 = 2.0f * u1 - 1.0f;
        s2 = 2.0f * u2 - 1.0f;
        r = s1 * s1 + s2 * s2;
    } while (r >= 1.0f || r == 0.0f); // r == 0 has no direction: draw again
    const float f = std::sqrt(-2.0f * std::log(r) / r);
    mSpare = s1 * f;
    mHasSpare = 1;
    return s2 * f;
}

Rect sonic_rand::operator()(const Rect& r)
{
    if (r.left >= r.right || r.top >= r.bottom)
        return r;
    const uint64_t w = static_cast<uint64_t>(int64_t{r.right} - r.left);
    const uint64_t h = static_cast<uint64_t>(int64_t{r.bottom} - r.top);
    const uint64_t dx = getRand() % w;
    const uint64_t dy = getRand() % h;
    const uint64_t rw = getRand() % (w - dx);
    const uint64_t rh = getRand() % (h - dy);
    const int64_t left = r.left + static_cast<int64_t>(dx);
    const int64_t top = r.top + static_cast<int64_t>(dy);
    return Rect(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(left + static_cast<int64_t>(rw)),
                static_cast<int32_t>(top + static_cast<int64_t>(rh)));
}

} // namespace hx
