#pragma once
// The ways the store can refuse the lookup of a user record, for the cases of whoever follows a
// presenter: a time-out or an unreadable record may be answered a moment later and is asked for
// again; "no such user" is final.

#include "ErrorID.h"

#include <string>
#include <vector>

namespace test_support {

struct RecordLookupRefusal {
    std::string name;
    hx::ErrorID refusal;
    bool askedAgain;
};

inline const std::vector<RecordLookupRefusal>& recordLookupRefusals()
{
    static const std::vector<RecordLookupRefusal> refusals{{"timed out", hx::sl_TimeOut, true},
                                                           {"unreadable record", hx::sl_DataContentError, true},
                                                           {"no such user", hx::sl_UnknownType, false}};
    return refusals;
}

} // namespace test_support
