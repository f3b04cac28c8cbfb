#pragma once
// One question a remote-support session puts to its participants at a fixed moment (session
// start, a further participant joins, session end) with the answer given. A plain value; the
// configuration keeps the defaults and the command line's own, sessions copy them, and the
// session's messages carry them inside the remote-access configuration.

#include <cstdint>
#include <string>

namespace sl {
class Message;
}

namespace application::dm {

// When a comment is asked.
enum SessionCommentTiming : int32_t {
    COMMENT_AT_SESSION_START = 1,
    COMMENT_AT_FIRST_GUEST_ENTER = 2,
    COMMENT_AT_SESSION_END = 3,
};

class Comment {
public:
    // What a message is read into: key 0 as the other constructor makes it, no caption.
    Comment() : Comment(0, std::string()) {}
    // Named "standard" and the key, asked (display mode 2), option 0, no answer yet.
    Comment(int key, const std::string& caption);

    static Comment createDefaultSessionStartComment();
    static Comment createDefaultFirstGuestComment();
    static Comment createDefaultSessionEndComment();

    // Facts of the support case, filled in at session end without asking (display mode 4):
    // the text is the preset value, the name the fact's word.
    static Comment createDefaultInquiryIDComment(const std::string& text);
    static Comment createDefaultInquiryClientIDComment(const std::string& text);
    static Comment createDefaultInquiryCompanyComment(const std::string& text);
    static Comment createDefaultInquiryClientNameComment(const std::string& text);
    static Comment createDefaultInquiryDescriptionTitle(const std::string& text);
    static Comment createDefaultInquiryDescriptionContent(const std::string& text);

    bool operator==(const Comment& other) const;
    bool operator!=(const Comment& other) const { return !(*this == other); }

    // Asked neither at the session nor of anybody: answered with the preset value.
    bool isInvisible() const { return displayMode == 0 || displayMode == 4; }

    // The eight fields in declaration order, without a bracket of their own.
    void serialize(sl::Message& message) const;
    // Reads the eight fields; a reader that throws part-way leaves the comment as it was.
    void deserialize(sl::Message& message);

    // The comment's id, its key in a list.
    int32_t key;
    // A SessionCommentTiming; any number travels.
    int32_t timing = 0;
    std::string name;
    // The title shown to the participant, translated and stored as UTF-8.
    std::string caption;
    std::string value;
    // The default value.
    std::string presetValue;
    int32_t displayMode = 2;
    // Carried, compared and written; nothing reads its meaning.
    int32_t option = 0;
};

} // namespace application::dm
