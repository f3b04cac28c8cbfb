#pragma once
// The server record that collects every posting sent in one chat, one persistent key per
// posting: its time and sender name joined as a two-part key, the posting's compact JSON text
// as value. A process that joins the chat reads it once for the history; later changes on the
// server are not followed. Named "ChatRecordOnServer~" and the chat's UUID; owner thread (the
// main thread) only.
//
// Two postings with the same time and sender name share one key, so the later one replaces
// the earlier on the server: the key has no room for anything that would tell them apart.

#include "domainmodel/ChatRecord.h"
#include "domainmodel/Posting.h"
#include "domainmodel/ServerDO.h"

namespace application::dm {

class ChatRecordOnServer : public NotSubscribingServerDO {
public:
    static std::string type() { return "ChatRecordOnServer"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    void append(const SmartPtr<Posting>& posting);
    // Rebuilt from the keys on every call; the reference stays valid until the next call. A
    // key that is not two parts, or whose value is no readable posting, is left out.
    const ChatRecord& getRecord() const;

    // The key of a posting in this record.
    static std::string keyOf(const Posting& posting);

private:
    mutable ChatRecord record;
};

} // namespace application::dm
