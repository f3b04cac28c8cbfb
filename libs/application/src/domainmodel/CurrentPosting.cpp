#include "domainmodel/CurrentPosting.h"

namespace application::dm {

namespace {

const char* const cPostKey = "post";

} // namespace

void CurrentPosting::post(const SmartPtr<Posting>& posting)
{
    setPersistantKey(cPostKey, valueText(posting));
}

SmartPtr<Posting> CurrentPosting::lastPost() const
{
    return getAsValue<Posting>(cPostKey);
}

} // namespace application::dm
