#pragma once
// Slows down guessing of a password (the settings password, a support case's session password):
// after each wrong entry the next try is refused unchecked until a pause has passed, 1 s after
// the first and doubling up to 30 s; the right password resets it. The prompt greys out its
// "OK" for that long (msUntilNextTry), so a person is not told a right password is wrong.
// Reads the process clock.
#include <boost/function.hpp>

#include <cstdint>
#include <string>

class WrongPasswordPause {
public:
    static constexpr uint64_t cFirstPauseMs = 1000;
    static constexpr uint64_t cLongestPauseMs = 30000;

    using Check = boost::function<bool(const std::string&)>;
    explicit WrongPasswordPause(const Check& check) : mCheck(check) {}

    bool verify(const std::string& password);
    uint64_t currentPauseMs() const { return mPauseMs; }
    // How long the next entry would still be refused unchecked; 0 once it is checked again.
    uint64_t msUntilNextTry() const;

private:
    Check mCheck;
    uint64_t mPauseMs = 0;
    uint64_t mNextTryAtMs = 0;
};
