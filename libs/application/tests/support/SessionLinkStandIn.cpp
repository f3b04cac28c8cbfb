// The case's session link as the tests of the case lists meet it: a case without a session,
// whose finishing answers success at once.
#include "domainmodel/Inquiry.h"

void application::dm::Inquiry::finishSession(const Done& done, const Failure&)
{
    done();
}
