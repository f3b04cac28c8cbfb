#include "domainmodel/inquiry/ClientInInquiryDescriptions.h"

#include "domainmodel/user/LastingUserDescriptions.h"

namespace application::dm {

LastingUserDescriptions ClientInInquiryDescriptions::descriptions() const
{
    LastingUserDescriptions descriptions;
    for (const Ptr& entry : mEntries)
        descriptions.list.push_back(entry->lastingUserDescription());
    return descriptions;
}

// Entries may share a description; the first holder is also the first entry that fits.
ClientInInquiryDescriptions::Ptr
ClientInInquiryDescriptions::holderOf(const LastingUserDescription::Ptr& description) const
{
    if (description)
        for (const Ptr& entry : mEntries)
            if (entry->lastingUserDescription() == description)
                return entry;
    return Ptr();
}

ClientInInquiryDescriptions::Ptr ClientInInquiryDescriptions::find(const UserIdentity& identity) const
{
    return holderOf(descriptions().find(Identity(identity)));
}

ClientInInquiryDescriptions::Ptr ClientInInquiryDescriptions::find(const SmartPtr<User>& user) const
{
    return holderOf(descriptions().find(user));
}

ClientInInquiryDescriptions::Ptr ClientInInquiryDescriptions::findExact(const Ptr& entry) const
{
    return entry ? holderOf(descriptions().findExact(entry->lastingUserDescription())) : Ptr();
}

ClientInInquiryDescriptions::Ptr ClientInInquiryDescriptions::findSimilar(const Ptr& entry) const
{
    return entry ? holderOf(descriptions().findSimilar(entry->lastingUserDescription())) : Ptr();
}

ClientInInquiryDescriptions::Ptr ClientInInquiryDescriptions::selectOlder(const Ptr& a, const Ptr& b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return a->initialJoinDateTime() < b->initialJoinDateTime() ? a : b;
}

ClientInInquiryDescriptions::Ptr ClientInInquiryDescriptions::oldestEntry() const
{
    Ptr oldest;
    for (const Ptr& entry : mEntries)
        oldest = selectOlder(oldest, entry);
    return oldest;
}

std::deque<Identity> ClientInInquiryDescriptions::identities() const
{
    return descriptions().identities();
}

} // namespace application::dm
