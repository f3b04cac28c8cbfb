#pragma once
// What a support case keeps of its last remote-access session so that a later session opens
// with the same name, lock code, chat, configuration and creation time: the record
// "SessionArchive" 1.2 in the case's persistent key "SessionArchive". The lock code of the
// session name stays in the archive because restoring the session needs it. A counted value
// bound to no thread.

#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/TypedIdentities.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class RemoteAccessConfigurationValue;
class Session;

class SessionArchive : public hx::smart_ptr::Obj {
public:
    // Empty texts, the default configuration and the zero creation time.
    SessionArchive();
    virtual ~SessionArchive() = default;

    virtual std::string getType() const { return "SessionArchive"; }
    virtual std::string getVersion() const { return "1.2"; }

    // The session's name, lock code, chat, creation time and a copy of its configuration:
    // the running session keeps its own configuration untouched, and the copy keeps the
    // company's choice whether the customer is asked for permission.
    static SmartPtr<SessionArchive> create(const SmartPtr<Session>& session);

    const SessionNameIdentity& sessionNameIdentity() const { return mName; }
    const std::string& sessionNameLockCode() const { return mLockCode; }
    const ChatIdentity& sessionChatIdentity() const { return mChat; }
    const SmartPtr<RemoteAccessConfigurationValue>& configuration() const { return mConfiguration; }
    const DateTime& sessionCreationTime() const { return mCreated; }

    // Complex type "SessionArchive": the version, name, chat, lock code (note: not the field
    // order), the configuration record and the creation time.
    void serialize(sl::Message& message) const;
    // Items a version added are read from records of that version on, or of the any-version
    // "*"; what an older record lacks keeps its default. Throws, leaving the archive as it
    // was, when the record does not read.
    void deserialize(sl::Message& message);

private:
    SessionNameIdentity mName;
    std::string mLockCode;
    ChatIdentity mChat;
    SmartPtr<RemoteAccessConfigurationValue> mConfiguration;
    DateTime mCreated;
};

} // namespace application::dm
