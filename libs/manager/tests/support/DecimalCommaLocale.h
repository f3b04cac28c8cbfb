#pragma once
// Gives the test process the number forms of a locale with a decimal comma (German), as a Qt
// process started under such a locale has them, for as long as the object lives. The locale
// is compiled once per test program from the system's locale sources into a private folder,
// so the test needs no locale installed on the machine.

#include <string>

namespace test_support {

class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // False, with the reason, when the locale could not be made or taken here.
    bool active() const { return mWhyNot.empty(); }
    const std::string& whyNot() const { return mWhyNot; }

private:
    std::string mWhyNot;
    std::string mOldNumeric;
    std::string mOldLocalePath;
    bool mHadLocalePath = false;
};

} // namespace test_support
