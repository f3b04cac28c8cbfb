#include "tools/NumericLocale.h"

namespace hx::tools {

locale_t cNumericLocale()
{
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// A locale that could not be made leaves the thread's own in force.
CNumericScope::CNumericScope()
    : mPrevious(cNumericLocale() ? uselocale(cNumericLocale()) : static_cast<locale_t>(0))
{
}

CNumericScope::~CNumericScope()
{
    if (mPrevious)
        uselocale(mPrevious);
}

} // namespace hx::tools
