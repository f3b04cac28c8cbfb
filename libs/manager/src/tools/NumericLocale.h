#pragma once
// Numbers in the C locale's form, whatever locale the process took from its environment: a Qt
// process takes the person's at its start, and under a German one the C library reads and
// writes "0,5". Texts that peers, servers and stored files exchange keep the point.

#include <clocale>
#include <locale.h>

namespace hx::tools {

// The C locale's number forms, for the C library's *_l functions.
locale_t cNumericLocale();

// The calling thread reads and writes numbers in the C locale's form while the scope lives
// (for sscanf and snprintf, which have no form that takes a locale).
class CNumericScope {
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t mPrevious;
};

} // namespace hx::tools
