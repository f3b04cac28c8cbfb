#pragma once
// A chat whose record the test writes directly, as if its server records had brought the
// postings; what it is asked to post goes nowhere. It counts its arrivals as a chat does: a
// reader following it gets the postings of keys new since its mark, and copies nothing else;
// with countsArrivals off it gives its whole record every time, as a chat that counts none.

#include "domainmodel/chat/Chat.h"

#include <vector>

namespace test_support {

class ChatWithRecord : public application::dm::Chat {
public:
    using Posting = application::dm::Posting;
    using ChatRecord = application::dm::ChatRecord;

    void postLog(const std::string&, const application::dm::LogEvent&) override {}
    void postChat(const std::string&, const application::dm::UserIdentity&, const std::string&) override {}
    void postComment(const std::string&, const application::dm::Comment&) override {}
    void postToLocalOnly(const std::string&, const application::dm::LogEvent&) override {}
    void setChatRecord(const ChatRecord&) override {}
    ChatRecord getChatRecord() const override { return record; }
    ChatRecord postingsSince(std::size_t& mark) const override
    {
        if (!countsArrivals)
            return Chat::postingsSince(mark);
        ChatRecord arrived;
        for (; mark < arrivals.size(); ++mark)
            arrived.insert(*record.find(arrivals[mark]));
        return arrived;
    }
    application::dm::ChatIdentity identity() const override { return {}; }

    // A posting under a key already held replaces the one there.
    void add(const SmartPtr<Posting>& posting)
    {
        const ChatRecord::key_type key{posting->time, posting->senderName};
        if (!record.count(key))
            arrivals.push_back(key);
        record[key] = posting;
    }

    ChatRecord record;
    bool countsArrivals = true;

private:
    std::vector<ChatRecord::key_type> arrivals;
};

} // namespace test_support
