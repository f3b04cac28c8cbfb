#pragma once
// A shared, ordered list of postings: the conversation and the log of a support case or a
// session. Every participant's process holds its own chat object for the same identity; the
// objects meet through two server records. A local domain object of the owner thread (the
// main thread); its change announcement carries no data, observers read getChatRecord again, or
// only what came since they last read (postingsSince).

#include "domainmodel/DomainObject.h"
#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/config/Comment.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/values/TypedIdentities.h"

#include <cstddef>
#include <string>

namespace application::dm {

class Chat : public DomainObjectTraits<1> {
public:
    static std::string type() { return "Chat"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    // A log posting of the event, sent to the participants.
    virtual void postLog(const std::string& sender, const LogEvent& event) = 0;
    // A chat line, sent to the participants.
    virtual void postChat(const std::string& sender, const UserIdentity& identity, const std::string& text) = 0;
    // A session comment, kept in this process only.
    virtual void postComment(const std::string& sender, const Comment& comment) = 0;
    // A log posting of the event, kept in this process only.
    virtual void postToLocalOnly(const std::string& sender, const LogEvent& event) = 0;
    // Every posting of the record, at once, into this process and onto the server's record;
    // the other participants learn of them only when they read that record.
    virtual void setChatRecord(const ChatRecord& record) = 0;
    // The server's record, then the postings known here under keys it lacks.
    virtual ChatRecord getChatRecord() const = 0;
    // At least the postings that came into this chat after the reader's mark, in key order; the
    // mark moves past them. A chat that counts its arrivals gives just those and copies nothing
    // older, so a reader that follows a long chat change by change pays for the new postings
    // only; a posting counts when its key first becomes known here, so one that comes late
    // with an earlier key than others is not missed. A chat that counts none gives its whole
    // record every time: a reader that must take each posting once remembers the keys it took.
    virtual ChatRecord postingsSince(std::size_t& mark) const { return getChatRecord(); }
    virtual ChatIdentity identity() const = 0;
};

} // namespace application::dm
