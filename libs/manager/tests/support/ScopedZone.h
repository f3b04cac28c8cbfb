#pragma once
// Fixes the local time zone for as long as the object lives.

#include <cstdlib>
#include <ctime>
#include <string>

namespace test_support {

class ScopedZone {
public:
    explicit ScopedZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        mHadZone = old != nullptr;
        if (old)
            mOld = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone()
    {
        if (mHadZone)
            setenv("TZ", mOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    bool mHadZone = false;
    std::string mOld;
};

} // namespace test_support
