#pragma once
// One question a remote-support session puts to its participants at a fixed moment (session
// start, a further participant joins, session end) with the answer given. A plain value; the
// configuration keeps the defaults and the command line's own, sessions copy them.

#include <cstdint>
#include <string>

namespace application::dm {

// When a comment is asked.
enum SessionCommentTiming : int32_t { AtSessionStart = 1, AtFurtherParticipant = 2, AtSessionEnd = 3 };

class Comment {
public:
    // Named "standard" and the key, asked (display mode 2), option 0, no answer yet.
    Comment(int key, const std::string& caption);

    static Comment createDefaultSessionStartComment();
    static Comment createDefaultFirstGuestComment();
    static Comment createDefaultSessionEndComment();

    bool operator==(const Comment& other) const;
    bool operator!=(const Comment& other) const { return !(*this == other); }

    int32_t key;
    int32_t timing = 0;
    std::string name;
    std::string caption;
    std::string value;
    std::string presetValue;
    int32_t displayMode = 2;
    int32_t option = 0;
};

} // namespace application::dm
