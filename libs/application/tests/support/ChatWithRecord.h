#pragma once
// A chat whose record the test writes directly, as if its server records had brought the
// postings; what it is asked to post goes nowhere.

#include "domainmodel/Chat.h"

namespace test_support {

class ChatWithRecord : public application::dm::Chat {
public:
    using Posting = application::dm::Posting;

    void postLog(const std::string&, const application::dm::LogEvent&) override {}
    void postChat(const std::string&, const application::dm::UserIdentity&, const std::string&) override {}
    void postComment(const std::string&, const application::dm::Comment&) override {}
    void postToLocalOnly(const std::string&, const application::dm::LogEvent&) override {}
    void setChatRecord(const application::dm::ChatRecord&) override {}
    application::dm::ChatRecord getChatRecord() const override { return record; }
    application::dm::ChatIdentity identity() const override { return {}; }

    void add(const SmartPtr<Posting>& posting) { record[{posting->time, posting->senderName}] = posting; }

    application::dm::ChatRecord record;
};

} // namespace test_support
