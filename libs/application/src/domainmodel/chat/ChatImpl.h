#pragma once
// The chat of this process. Postings carry server time and, within one chat object, strictly
// increasing times: each is at least 1 ms later than every posting made here or received
// through the current posting before it. At most one posting per 50 ms goes to the server
// records, timed on the process clock: the estimate of the server's clock may step either way
// when the server's time is asked again. The others wait in order, keeping the time they were
// made with, and a one-shot time-out lets the next one go. Every posting known here stays in the local cache,
// also when it never reaches the server.
//
// The chat factory hands over the two server records before creation completes; their present
// content reaches the cache on a later turn of the owner thread. The record of the whole chat
// is read once; afterwards the other participants' postings arrive through the current
// posting only. Owner thread only; the time-out fires on the timer thread and only posts the
// next step to the owner thread.

#include "delegate/CallBack.h"
#include "domainmodel/chat/Chat.h"
#include "domainmodel/chat/Posting.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/Identity.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace service {
class RpcService;
}

namespace hx::threading {
class ThreadInfo;
}

namespace application::dm {

class ChatRecordOnServer;
class CurrentPosting;
class ServerDO;

class ChatImpl : public Chat, public hx::delegate::CallBack {
public:
    // The least distance on the process clock between two postings handed to the server
    // records is one more millisecond than this.
    static constexpr int cThrottleMs = 50;

    ChatImpl();
    ~ChatImpl() override;

    void onCreationDone() override;
    // Postings still waiting are dropped.
    void onShutdownBegin() override;

    void postLog(const std::string& sender, const LogEvent& event) override;
    void postChat(const std::string& sender, const UserIdentity& identity, const std::string& text) override;
    void postComment(const std::string& sender, const Comment& comment) override;
    void postToLocalOnly(const std::string& sender, const LogEvent& event) override;
    void setChatRecord(const ChatRecord& record) override;
    ChatRecord getChatRecord() const override;
    // The postings of the local cache, the first time their key became known here, in the
    // order they came; under a key that the server's record holds with another posting this is
    // the posting first known here, not the server's.
    ChatRecord postingsSince(std::size_t& mark) const override;
    ChatIdentity identity() const override;

    // For the chat factory, the current posting first.
    void set(const SmartPtr<ChatRecordOnServer>& record);
    void set(const SmartPtr<CurrentPosting>& posting);
    // The record of the whole chat and the current posting, in this order; the factory
    // removes them when it destroys the chat.
    std::deque<Identity> usedServerObjects() const;

    // Makes a posting and sends it through the throttle.
    void post(PostType type, const std::string& sender, const std::string& text, const UserIdentity& identity,
              const std::vector<std::string>& tokens, int logId);
    // A posting stamped with the next time of this chat; the number of the log event ends
    // its tokens ("-1" for all but log postings).
    SmartPtr<Posting> createPosting(PostType type, const std::string& sender, const std::string& text,
                                    const std::vector<std::string>& tokens, int logId, const UserIdentity& identity);
    // Into the local cache and onto the server's record, without the throttle.
    void post(const SmartPtr<Posting>& posting);
    // The RPC service's server time; the calendar clock before creation completes.
    DateTime currentServerTime() const;

private:
    void follow(ServerDO* record, void (ChatImpl::*handler)());
    void addToLocalChache(const SmartPtr<Posting>& posting);
    void addToChatRecordOnServer(const SmartPtr<Posting>& posting);
    void postToChatParticipants(const SmartPtr<Posting>& posting);
    bool throttleOpen() const;
    void startSingleShotTimer();
    void onTimer();
    void ensureMinimumDistanceToFormerEntry(const SmartPtr<Posting>& posting) const;
    void syncTimeOfLastRecord(const SmartPtr<Posting>& posting);
    void onWholeChatChanged();
    void onCurrentRowChanged();

    SmartPtr<ChatRecordOnServer> chatRecordOnServer;
    SmartPtr<CurrentPosting> currentPosting;
    ChatRecord localCache;
    // The entries of the local cache in the order they came; the cache never loses one.
    std::vector<ChatRecord::const_iterator> arrivals;
    SmartPtr<::service::RpcService> rpcService;
    DateTime timeOfLastRecord;
    // The process clock's milliseconds at the last hand-over; none before the first.
    std::optional<uint64_t> lastPostMs;
    std::deque<SmartPtr<Posting>> pendingPostings;
    SmartPtr<hx::threading::ThreadInfo> mOwner;
};

} // namespace application::dm
