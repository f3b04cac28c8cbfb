#include "auth/SupporterRole.h"

namespace service {

const hx::EnumNames& enumNames(SupporterRole)
{
    static const hx::EnumNames names("SupporterRole",
                                     {{localAdmin, "localAdmin"}, {supporter, "supporter"}, {supporterAdmin, "supporterAdmin"}});
    return names;
}

} // namespace service
