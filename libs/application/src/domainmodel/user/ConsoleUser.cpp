#include "domainmodel/user/ConsoleUser.h"

namespace application::dm {

void ConsoleUser::onCreationDone()
{
    UserImpl::onCreationDone();
    if (isMyself())
        bindLocalInquiries();
}

} // namespace application::dm
