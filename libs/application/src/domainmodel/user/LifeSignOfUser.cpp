#include "domainmodel/user/LifeSignOfUser.h"

namespace application::dm::life_sign {

namespace {

// The bits that leave with a main value: the value and its own sub-flags.
LifeSignOfUser bitsOfMain(LifeSignOfUser main)
{
    switch (main) {
    case AtInteractiveDesktop:
        return AtInteractiveDesktop;
    case AtSecureDesktop:
        return AtSecureDesktop | 0x10000;
    case NoActiveDesktop:
        return NoActiveDesktop | 0x20000 | 0x40000;
    case NotReachable:
        return NotReachable | NotInSync | Restarting | LoggedOff | NotPublished;
    case Unconfirmed:
        return Unconfirmed;
    default:
        // 0, or several bits from a record: nothing is cleared.
        return 0;
    }
}

} // namespace

LifeSignOfUser withMain(LifeSignOfUser word, LifeSignOfUser main)
{
    const LifeSignOfUser old = word & cMainMask;
    if (old == main)
        return word;
    return (word & ~bitsOfMain(old)) | main;
}

bool mainEquals(LifeSignOfUser sign, LifeSignOfUser main)
{
    return (sign & cMainMask) == main;
}

bool subIs(LifeSignOfUser sign, LifeSignOfUser sub)
{
    return (sign & sub & cSubMask) == sub;
}

LifeSignOfUser withSyncState(LifeSignOfUser stored, uint32_t syncState)
{
    LifeSignOfUser sign = stored;
    if (!(syncState & 4))
        sign = withMain(sign, Unconfirmed);
    if (!(syncState & 2))
        sign = withMain(sign, NotReachable) | NotInSync;
    if (!(syncState & 1))
        sign = withMain(sign, NotReachable) | NotPublished;
    return sign;
}

} // namespace application::dm::life_sign
