/*
 * Gives the one strong reference to constructed tokens, never to copies.
 */
#include "smart_ptr/AliveCheck.h"

namespace hx {

AliveCheck::AliveCheck() : mOwned(new bool(true)), mWeak(mOwned) {}

AliveCheck::AliveCheck(const AliveCheck& other) : mWeak(other.mWeak) {}

} // namespace hx
