#include "domainmodel/computer/Computer.h"

namespace application::dm {

Identity Computer::computerInquriesIdentity() const
{
    return Identity::createIdentifier("Inquiries", Identity(getIdentity()).name());
}

} // namespace application::dm
