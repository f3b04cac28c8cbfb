#include "domainmodel/SessionName.h"

#include "domainmodel/Inquiry.h"

namespace application::dm {

void SessionName::set(const SmartPtr<Inquiry>& inquiry)
{
    setExpiringKey(Key_Inquiry, inquiry->getIdentity());
}

} // namespace application::dm
