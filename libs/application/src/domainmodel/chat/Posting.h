#pragma once
// One entry of a chat: a line a participant typed, a log event of the session or a session
// comment, with the sender's name, the server time it was made at and its tokens. Chats,
// chat records and the server records of a chat share postings through SmartPtr; the session
// log, the chat views and the reports show them through their display text.
//
// In a message a posting is seven values written straight into the enclosing container, with
// no complex type of its own: version, type word, sender name, text, time, the token array
// and the sender's identity.

#include "EnumNames.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/TypedIdentities.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <string>
#include <vector>

class QString;

namespace sl {
class Message;
}

namespace application::dm {

enum PostType : int32_t { UNKNOWN = 0, CHAT = 1, LOG = 2, COMMENT = 3 };

const hx::EnumNames& enumNames(PostType);
HX_ENUM_STREAM_OPERATORS(PostType)

// The text with its place markers ("%", an optional "L", one or two digits) filled in one
// pass: the first token fills every occurrence of the lowest-numbered marker, the second token
// the next lowest, and so on. Markers beyond the tokens stay as written and tokens beyond the
// markers change nothing. What a token brings in is never searched for markers, so a name
// holding "%1" shows as written.
std::string mergeTextWithTokens(const QString& text, const std::vector<std::string>& tokens);

// The German text of the log event whose number is the last token, merged with all tokens;
// empty without tokens.
std::string logLineText(const std::vector<std::string>& tokens);

class Posting : public hx::smart_ptr::Obj {
public:
    virtual std::string getType() const { return "Posting"; }
    virtual std::string getVersion() const { return "1.0"; }

    // A chat line or a comment: its text as written, which is no template. A log event: the
    // German text of the event whose number is the last token, merged with all tokens. Any
    // other type, and a log posting without tokens: empty.
    std::string postingText() const;
    void setPostingText(const std::string& value) { text = value; }

    void serialize(sl::Message& message) const;
    // Reads the seven values whatever the version says, or leaves the posting unchanged when
    // the message throws. The time is read in any of the date-time forms of the messages.
    void deserialize(sl::Message& message);

    // "System" for log events.
    std::string senderName;
    PostType postType = UNKNOWN;
    // Server time; with the sender name the posting's key in a chat record.
    DateTime time;
    // The texts merged into the display text; a chat ends them with the event number, "-1"
    // for chat lines and comments.
    std::vector<std::string> tokens;
    // Only the identity text travels; empty for log postings and comments.
    UserIdentity senderIdentity;
    // Empty for log postings.
    std::string text;
};

// Same time to the millisecond, same sender name and same display text: type, tokens and
// sender identity count only through the display text.
bool operator==(const Posting& a, const Posting& b);
// Every field alike, where operator== asks only whether two postings show the same.
bool sameFields(const Posting& a, const Posting& b);

} // namespace application::dm
