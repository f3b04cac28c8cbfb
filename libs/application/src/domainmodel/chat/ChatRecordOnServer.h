#pragma once
// The server record that collects every posting sent in one chat, one persistent key per
// posting: its time and sender name joined as a two-part key, the posting's compact JSON text
// as value. A process that joins the chat reads it once for the history; later changes on the
// server are not followed. Named "ChatRecordOnServer~" and the chat's UUID; owner thread (the
// main thread) only.
//
// Two postings with the same time and sender name share one key, so the later one replaces
// the earlier on the server: the key has no room for anything that would tell them apart.

#include "domainmodel/ServerDO.h"
#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/chat/DecodedPostings.h"
#include "domainmodel/chat/Posting.h"

#include <optional>
#include <string>
#include <vector>

namespace application::dm {

class ChatRecordOnServer : public NotSubscribingServerDO {
public:
    static std::string type() { return "ChatRecordOnServer"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    void append(const SmartPtr<Posting>& posting);
    // Rebuilt from the keys on every call; the reference stays valid until the next call. A
    // key that is not two parts, or whose value is no readable posting, is left out. Only keys
    // that are new or whose value changed since the last call are decoded again; the postings
    // handed out are copies of the decoded ones.
    const ChatRecord& getRecord() const;
    // How many postings the last getRecord decoded.
    size_t decodedByLastRebuild() const { return mDecodedByLastRebuild; }

    // The key of a posting in this record.
    static std::string keyOf(const Posting& posting);

private:
    mutable ChatRecord record;
    mutable DecodedPostings mDecoded;
    mutable size_t mDecodedByLastRebuild = 0;
    // The values' revision after the last rebuild or after the appends since, as long as these
    // were the only changes; none before the first rebuild.
    mutable std::optional<uint64_t> mKnownRevision;
    // The keys appended since the last rebuild while mKnownRevision followed the values.
    mutable std::vector<std::string> mAppendedKeys;
};

} // namespace application::dm
