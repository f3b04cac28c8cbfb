#pragma once
// The comments of a session by number, ascending; one comment per number. A plain value.

#include "domainmodel/config/Comment.h"

#include <map>

namespace application::dm {

class SessionComments : public std::map<int32_t, Comment> {
public:
    // Puts the comment under its key, replacing one of the same key; chainable.
    SessionComments& operator()(const Comment& comment)
    {
        insert_or_assign(comment.key, comment);
        return *this;
    }
};

} // namespace application::dm
