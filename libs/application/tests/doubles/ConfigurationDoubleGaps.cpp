// The three settings of the configuration double whose value types the domain model does not
// define yet; the tested objects never read them. Compiled only into the tests that use the
// double.
#include "doubles/ConfigurationDouble.h"

#include <cstdlib>

namespace application::dm {
class ComputerIdentity {};
class SessionComments {};
class InquiryAbstractValue : public hx::smart_ptr::Obj {};
} // namespace application::dm

namespace test_support {

application::dm::ComputerIdentity ConfigurationDouble::getComputerIdentity() const
{
    std::abort();
}
application::dm::SessionComments ConfigurationDouble::getSessionComments() const
{
    std::abort();
}
SmartPtr<application::dm::InquiryAbstractValue> ConfigurationDouble::loadInquiryAbstract(const UUID&)
{
    return {};
}

} // namespace test_support
