#pragma once
// The postings of a chat in key order: by time to the millisecond, then by sender name byte by
// byte (a name before the longer names it begins). A key keeps the posting inserted first,
// also when a stored record holds it twice. A copy shares the posting objects. Archived
// support cases carry a whole chat record in their own record.

#include "domainmodel/chat/Posting.h"
#include "domainmodel/values/DateTime.h"
#include "smart_ptr/SmartPtr.h"

#include <map>
#include <string>
#include <utility>

namespace sl {
class Message;
}

namespace application::dm {

class ChatRecord : public std::map<std::pair<DateTime, std::string>, SmartPtr<Posting>> {
public:
    using Entries = std::map<std::pair<DateTime, std::string>, SmartPtr<Posting>>;

    virtual ~ChatRecord() = default;
    virtual std::string getType() const { return "ChatRecord"; }
    virtual std::string getVersion() const { return "1.0"; }

    // A complex type "ChatRecord" of the version and the entries as a dictionary: an array of
    // pairs of the key (a complex pair of the time text and the sender name) and the posting.
    void serialize(sl::Message& message) const;
    // Reads any version; the record is replaced whole, or left unchanged when the message
    // throws.
    void deserialize(sl::Message& message);
};

} // namespace application::dm
