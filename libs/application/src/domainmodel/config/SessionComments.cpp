#include "domainmodel/config/SessionComments.h"

namespace application::dm {

void SessionComments::removeCommentsOfTiming(SessionCommentTiming timing)
{
    for (auto entry = begin(); entry != end();) {
        if (entry->second.timing == timing)
            entry = erase(entry);
        else
            ++entry;
    }
}

bool SessionComments::popInvisibleByTiming(SessionCommentTiming timing, Comment& out)
{
    for (auto entry = begin(); entry != end(); ++entry) {
        if (entry->second.timing == timing && entry->second.isInvisible()) {
            out = entry->second;
            erase(entry);
            return true;
        }
    }
    return false;
}

} // namespace application::dm
