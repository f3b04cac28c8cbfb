#pragma once
// The comments of a session by number, ascending; one comment per number. A plain value.
// In messages it travels as its map: a dictionary of int keys and comments, of which a
// reader keeps the first entry of a key that comes twice.

#include "domainmodel/config/Comment.h"

#include <map>

namespace application::dm {

class SessionComments : public std::map<int32_t, Comment> {
public:
    using Entries = std::map<int32_t, Comment>;

    // Puts the comment under its key, replacing one of the same key; chainable.
    SessionComments& operator()(const Comment& comment)
    {
        insert_or_assign(comment.key, comment);
        return *this;
    }

    // Leaves exactly the comments of other timings, in their order.
    void removeCommentsOfTiming(SessionCommentTiming timing);
    // Takes out the invisible comment of that timing with the lowest key into out and answers
    // true; answers false, out untouched, when there is none.
    bool popInvisibleByTiming(SessionCommentTiming timing, Comment& out);
};

} // namespace application::dm
