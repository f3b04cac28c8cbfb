#pragma once
// An ordered list of lasting user descriptions with the look-ups of sessions and support
// cases; every look-up answers the first fitting element in list order (null when none
// fits). A copyable value; its maker may append to `list` directly.

#include "domainmodel/user/LastingUserDescription.h"

#include <deque>
#include <vector>

namespace application::dm {

class LastingUserDescriptions {
public:
    using Ptr = LastingUserDescription::Ptr;

    LastingUserDescriptions() = default;
    explicit LastingUserDescriptions(const std::vector<Ptr>& descriptions) : list(descriptions) {}

    // The element whose user identity text equals the given one (empty finds empty).
    Ptr find(const Identity& userIdentity) const;
    // The first element that, on the left, is the same user as the user object.
    Ptr find(const SmartPtr<User>& user) const;
    bool contains(const SmartPtr<User>& user) const { return bool(find(user)); }
    // The element with the same key.
    Ptr findExact(const Ptr& description) const;
    // The element of the description's own user identity, or else the first element that, on
    // the left, is the same user as the description: two participants may fit each other (one
    // account signed in at two computers), and the one who is the description must not lose to
    // the other for standing later in the list.
    Ptr findSimilar(const Ptr& description) const;
    bool contains(const Identity& userIdentity) const { return bool(find(userIdentity)); }
    std::deque<Identity> identities() const;

    std::vector<Ptr> list;
};

} // namespace application::dm
