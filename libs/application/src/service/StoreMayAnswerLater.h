#pragma once
// A find or subscription that the key-value store timed out, or answered with a record that
// could not be read, may succeed when asked again a moment later (an overloaded store, a record
// that was being rewritten); any other failure stays until something changes.

#include "ErrorID.h"
#include "service/FailedKeys.h"

namespace application::service {

inline bool storeMayAnswerLater(hx::ErrorID error)
{
    return error == hx::sl_TimeOut || error == hx::sl_DataContentError;
}

// Whether a list find left out a member that the store may still send.
inline bool anyMayAnswerLater(const FailedKeys& failed)
{
    for (const auto& member : failed)
        if (storeMayAnswerLater(member.second))
            return true;
    return false;
}

} // namespace application::service
