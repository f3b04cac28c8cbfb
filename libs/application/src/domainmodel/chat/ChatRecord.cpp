#include "domainmodel/chat/ChatRecord.h"

#include "Reflection.h"
#include "presentation/Message.h"

namespace application::dm {

namespace {

using KeyProperty = sl::RpcProperty<ChatRecord::key_type>;
using PostingProperty = sl::RpcProperty<SmartPtr<Posting>>;
using EntriesProperty = sl::RpcProperty<ChatRecord::Entries>;

} // namespace

void ChatRecord::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "ChatRecord");
    message.WriteString(getVersion());
    sl::Message::WriteArray array(message, true, sl::reflection::xmlNameOf<Entries>());
    for (const auto& [key, posting] : *this) {
        // Without references (JSON) a missing posting would be written as nothing, and the
        // pair left with its key alone would make the whole record unreadable.
        if (!posting && !message.carriesReferences())
            continue;
        sl::Message::WritePair pair(message);
        KeyProperty::serialize(message, const_cast<key_type*>(&key));
        PostingProperty::serialize(message, const_cast<SmartPtr<Posting>*>(&posting));
    }
}

void ChatRecord::deserialize(sl::Message& message)
{
    Entries read;
    {
        sl::Message::ReadComplexType complex(message);
        std::string version;
        message.ReadString(version);
        EntriesProperty::deserialize(&read, message);
    }
    Entries::swap(read);
}

} // namespace application::dm
