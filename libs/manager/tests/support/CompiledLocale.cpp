/*
 * Compiles a locale with localedef into a temporary folder, points LOCPATH at it and switches one
 * category of the process with setlocale. The base constructor saves the old locale and LOCPATH
 * before it changes them, and the destructor puts them back. The derived constructors then probe
 * the C library for the trait their tests need and turn the object inactive when it is missing.
 */
#include "support/CompiledLocale.h"

#include "support/TempFolder.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>

namespace test_support {
namespace {

std::string localeName(const std::string& language) { return language + ".UTF-8"; }

// The folder with the compiled locales, each made at its first use; empty when localedef could
// not be run.
const std::string& compiledLocales(const std::string& language)
{
    static const std::unique_ptr<TempFolder> folder(new TempFolder);
    static std::map<std::string, std::string> made;
    auto it = made.find(language);
    if (it == made.end()) {
        const std::string command =
            "localedef -i " + language + " -f UTF-8 '" + (*folder / localeName(language)) + "' >/dev/null 2>&1";
        // localedef ends with 1 for warnings about the sources; the locale is written then too.
        const int status = std::system(command.c_str());
        // Only -1, when system() could start no child, gives an empty path; after any other status
        // the caller's setlocale decides whether a usable locale is there.
        it = made.emplace(language, status == -1 ? std::string() : folder->path()).first;
    }
    return it->second;
}

} // namespace

CompiledLocale::CompiledLocale(int category, const std::string& language)
    : mCategory(category)
{
    const std::string& folder = compiledLocales(language);
    if (folder.empty()) {
        mWhyNot = "localedef could not be run";
        return;
    }
    const char* oldPath = std::getenv("LOCPATH");
    mHadLocalePath = oldPath != nullptr;
    if (oldPath)
        mOldLocalePath = oldPath;
    // A null name only asks. The answer is copied, as later setlocale calls may overwrite it; left
    // empty, it tells the destructor that nothing was changed.
    mOldLocale = std::setlocale(category, nullptr);
    setenv("LOCPATH", folder.c_str(), 1);
    if (!std::setlocale(category, localeName(language).c_str()))
        mWhyNot = "no locale " + localeName(language) + " could be compiled (package locales)";
}

CompiledLocale::~CompiledLocale()
{
    if (!mOldLocale.empty())
        std::setlocale(mCategory, mOldLocale.c_str());
    if (mHadLocalePath)
        setenv("LOCPATH", mOldLocalePath.c_str(), 1);
    else if (!mOldLocale.empty())
        unsetenv("LOCPATH");
}

DecimalCommaLocale::DecimalCommaLocale()
    : CompiledLocale(LC_NUMERIC, "de_DE")
{
    char half[8];
    if (active() && (std::snprintf(half, sizeof half, "%.1f", 0.5) != 3 || std::string(half) != "0,5"))
        refuse("the locale de_DE.UTF-8 writes no decimal comma");
}

TurkishCaseLocale::TurkishCaseLocale()
    : CompiledLocale(LC_CTYPE, "tr_TR")
{
    if (active() && std::tolower('I') != 'I')
        refuse("the locale tr_TR.UTF-8 lower-cases 'I' as 'i'");
}

LongDateLocale::LongDateLocale(const std::string& language)
    : CompiledLocale(LC_TIME, language)
{
    const time_t sample = 1798826400; // 2027-01-01 18:00 UTC
    tm local{};
    localtime_r(&sample, &local);
    char text[80];
    // strftime returns 0 when the text and its terminator do not fit: 79 bytes fill the array
    // exactly, 80 give 0, which is the trait wanted here.
    if (active() && std::strftime(text, sizeof text, "%c", &local) != 0)
        refuse("the locale " + localeName(language) + " writes a date and time of at most 79 bytes");
}

} // namespace test_support
