#include "domainmodel/session/SessionName.h"

#include "domainmodel/inquiry/Inquiry.h"

namespace application::dm {

void SessionName::set(const SmartPtr<Inquiry>& inquiry)
{
    setExpiringKey(Key_Inquiry, inquiry->getIdentity());
}

} // namespace application::dm
