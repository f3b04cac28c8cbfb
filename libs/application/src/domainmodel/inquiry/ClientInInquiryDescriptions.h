#pragma once
// The participant entries of a support case in the order their owner added them, with the
// look-ups of the support case, the session, the membership check, access control and the
// archiving: each answers the first fitting entry in list order, null when none fits. The
// same participant may stand more than once. A plain value; copies share the entries, which
// are never null.

#include "domainmodel/inquiry/ClientInInquiryDescription.h"

#include <deque>
#include <vector>

namespace application::dm {

class LastingUserDescriptions;

class ClientInInquiryDescriptions {
public:
    using Ptr = ClientInInquiryDescription::Ptr;

    ClientInInquiryDescriptions() = default;
    explicit ClientInInquiryDescriptions(const std::vector<Ptr>& entries) : mEntries(entries) {}

    const std::vector<Ptr>& entries() const { return mEntries; }

    // The entry whose user identity text equals the given one byte for byte (empty finds empty).
    Ptr find(const UserIdentity& identity) const;
    // The entry whose description, on the left, is the same user as the user object.
    Ptr find(const SmartPtr<User>& user) const;
    // The entry with the same description key.
    Ptr findExact(const Ptr& entry) const;
    // The entry whose description, on the left, is the same user as the given entry's.
    Ptr findSimilar(const Ptr& entry) const;
    bool contains(const UserIdentity& identity) const { return bool(find(identity)); }

    // a when it joined strictly earlier than b, else b; a null side gives the other.
    static Ptr selectOlder(const Ptr& a, const Ptr& b);
    // The earliest joined entry, the last of those that joined at the same earliest time;
    // entries never given a join time count as joined at 0. Null for an empty list.
    Ptr oldestEntry() const;
    // Every entry's user identity in list order, duplicates kept.
    std::deque<Identity> identities() const;

private:
    // The entries' descriptions, whose look-ups these share.
    LastingUserDescriptions descriptions() const;
    // The first entry holding the description, or null.
    Ptr holderOf(const LastingUserDescription::Ptr& description) const;

    std::vector<Ptr> mEntries;
};

} // namespace application::dm
