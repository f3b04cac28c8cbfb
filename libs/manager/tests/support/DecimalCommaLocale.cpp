/*
 * Switches LC_NUMERIC of the test process to a German locale compiled into a temporary folder that
 * LOCPATH names. The constructor notes the old locale and LOCPATH before it changes them, then
 * prints a half to check the comma. The destructor restores both, also when that check failed.
 */
#include "support/DecimalCommaLocale.h"

#include "support/TempFolder.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace test_support {
namespace {

const char* const cLocaleName = "de_DE.UTF-8";

// The folder with the compiled locale, made at the first use; empty when localedef failed.
const std::string& compiledLocales()
{
    static const std::unique_ptr<TempFolder> folder(new TempFolder);
    // localedef runs once, in this initializer; later objects reuse its result, an empty path
    // included.
    static const std::string path = [] {
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (*folder / cLocaleName) + "' >/dev/null 2>&1";
        // localedef ends with 1 for warnings about the sources; the locale is written then too.
        const int status = std::system(command.c_str());
        return status == -1 ? std::string() : folder->path();
    }();
    return path;
}

} // namespace

DecimalCommaLocale::DecimalCommaLocale()
{
    const std::string& folder = compiledLocales();
    if (folder.empty()) {
        mWhyNot = "localedef could not be run";
        return;
    }
    const char* oldPath = std::getenv("LOCPATH");
    mHadLocalePath = oldPath != nullptr;
    if (oldPath)
        mOldLocalePath = oldPath;
    mOldNumeric = std::setlocale(LC_NUMERIC, nullptr);
    setenv("LOCPATH", folder.c_str(), 1);
    char half[8];
    if (!std::setlocale(LC_NUMERIC, cLocaleName) || std::snprintf(half, sizeof half, "%.1f", 0.5) != 3 ||
        std::string(half) != "0,5")
        mWhyNot = std::string("no locale ") + cLocaleName + " with a decimal comma could be compiled (package locales)";
}

DecimalCommaLocale::~DecimalCommaLocale()
{
    // Empty when the constructor returned early; LOCPATH is then left alone too, as it was never
    // set.
    if (!mOldNumeric.empty())
        std::setlocale(LC_NUMERIC, mOldNumeric.c_str());
    if (mHadLocalePath)
        setenv("LOCPATH", mOldLocalePath.c_str(), 1);
    else if (!mOldNumeric.empty())
        unsetenv("LOCPATH");
}

} // namespace test_support
