#pragma once
// Gives the test process one category of a locale, as a Qt process started under that locale
// has it, for as long as the object lives. The locale is compiled once per test program from
// the system's locale sources into a private folder, so the test needs no locale installed on
// the machine.

#include <string>

namespace test_support {

class CompiledLocale {
public:
    // category is LC_NUMERIC, LC_CTYPE, …; language is "de_DE" for the locale "de_DE.UTF-8".
    CompiledLocale(int category, const std::string& language);
    ~CompiledLocale();
    CompiledLocale(const CompiledLocale&) = delete;
    CompiledLocale& operator=(const CompiledLocale&) = delete;

    // False, with the reason, when the locale could not be made or taken here.
    bool active() const { return mWhyNot.empty(); }
    const std::string& whyNot() const { return mWhyNot; }

protected:
    // For a locale that was taken but lacks the trait the test needs.
    void refuse(const std::string& why) { mWhyNot = why; }

private:
    int mCategory;
    std::string mWhyNot;
    std::string mOldLocale;
    std::string mOldLocalePath;
    bool mHadLocalePath = false;
};

// German numbers: "0,5" for a half.
class DecimalCommaLocale : public CompiledLocale {
public:
    DecimalCommaLocale();
};

// Turkish letters: the C library's tolower leaves 'I' as it is, since its lower case (the
// dotless i) is not one byte in UTF-8.
class TurkishCaseLocale : public CompiledLocale {
public:
    TurkishCaseLocale();
};

// A locale whose date and time ("%c") run past 79 bytes, as Khmer's and Tibetan's do.
class LongDateLocale : public CompiledLocale {
public:
    explicit LongDateLocale(const std::string& language);
};

} // namespace test_support
