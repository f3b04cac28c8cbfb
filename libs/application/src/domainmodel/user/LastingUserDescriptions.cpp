#include "domainmodel/user/LastingUserDescriptions.h"

#include "domainmodel/user/User.h"

namespace application::dm {

LastingUserDescriptions::Ptr LastingUserDescriptions::find(const Identity& userIdentity) const
{
    for (const Ptr& element : list)
        if (element && element->userIdentity() == userIdentity)
            return element;
    return Ptr();
}

LastingUserDescriptions::Ptr LastingUserDescriptions::find(const SmartPtr<User>& user) const
{
    if (user)
        for (const Ptr& element : list)
            if (element && element->isSameUser(user))
                return element;
    return Ptr();
}

LastingUserDescriptions::Ptr LastingUserDescriptions::findExact(const Ptr& description) const
{
    if (description)
        for (const Ptr& element : list)
            if (element && element->uuid() == description->uuid())
                return element;
    return Ptr();
}

LastingUserDescriptions::Ptr LastingUserDescriptions::findSimilar(const Ptr& description) const
{
    if (description && !description->userIdentity().empty())
        if (const Ptr same = find(description->userIdentity()))
            return same;
    for (const Ptr& element : list)
        if (element && element->isSameUser(description))
            return element;
    return Ptr();
}

std::deque<Identity> LastingUserDescriptions::identities() const
{
    std::deque<Identity> identities;
    for (const Ptr& element : list)
        if (element)
            identities.push_back(element->userIdentity());
    return identities;
}

} // namespace application::dm
