#include "domainmodel/chat/ChatImpl.h"

#include "FuncAndLine.h"
#include "delegate/Signals.h"
#include "domainmodel/ServerTime.h"
#include "domainmodel/chat/ChatRecordOnServer.h"
#include "domainmodel/chat/CurrentPosting.h"
#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"
#include "threading/Threads.h"
#include "time/Clock.h"
#include "time/TimeOutTimer.h"

#include <boost/function.hpp>

#include <algorithm>
#include <iterator>

namespace application::dm {

ChatImpl::ChatImpl() : mOwner(hx::threading::currentThreadInfo()) {}

// Connections left at destruction would be reported as a fault of the receiver.
ChatImpl::~ChatImpl()
{
    disconnect_all();
}

void ChatImpl::onCreationDone()
{
    if (serviceRepository())
        rpcService = serviceRepository()->instance<::service::RpcService>();
    Chat::onCreationDone();
}

void ChatImpl::onShutdownBegin()
{
    // Cuts the server records' change signals and the delivery of an armed time-out alike.
    disconnect_all();
    Chat::onShutdownBegin();
}

void ChatImpl::postLog(const std::string& sender, const LogEvent& event)
{
    post(LOG, sender, std::string(), UserIdentity(), event.parameters, event.id);
}

void ChatImpl::postChat(const std::string& sender, const UserIdentity& identity, const std::string& text)
{
    post(CHAT, sender, text, identity, {}, -1);
}

void ChatImpl::postComment(const std::string& sender, const Comment& comment)
{
    const std::string text = comment.value.empty() ? comment.caption : comment.caption + ": " + comment.value;
    const std::vector<std::string> tokens{comment.name, std::to_string(comment.key), comment.value};
    addToLocalChache(createPosting(COMMENT, sender, text, tokens, -1, UserIdentity()));
}

void ChatImpl::postToLocalOnly(const std::string& sender, const LogEvent& event)
{
    addToLocalChache(createPosting(LOG, sender, std::string(), event.parameters, event.id, UserIdentity()));
}

void ChatImpl::setChatRecord(const ChatRecord& record)
{
    for (const auto& entry : record)
        post(entry.second);
}

ChatRecord ChatImpl::getChatRecord() const
{
    // The server's record leaves out keys without a readable posting.
    ChatRecord record = chatRecordOnServer ? chatRecordOnServer->getRecord() : ChatRecord();
    // Both are in key order, so each cached entry goes in near the one before it; insert keeps
    // what is there, so the server's posting wins over the cached one.
    auto next = record.begin();
    for (const auto& entry : localCache)
        next = std::next(record.insert(next, entry));
    return record;
}

ChatRecord ChatImpl::postingsSince(std::size_t& mark) const
{
    ChatRecord arrived;
    // Postings mostly come in key order, so the end is the place to look first.
    for (std::size_t next = std::min(mark, arrivals.size()); next < arrivals.size(); ++next)
        arrived.insert(arrived.end(), *arrivals[next]);
    mark = arrivals.size();
    return arrived;
}

ChatIdentity ChatImpl::identity() const
{
    return ChatIdentity(getIdentity());
}

void ChatImpl::set(const SmartPtr<ChatRecordOnServer>& record)
{
    chatRecordOnServer = record;
    follow(record.get(), &ChatImpl::onWholeChatChanged);
}

void ChatImpl::set(const SmartPtr<CurrentPosting>& posting)
{
    currentPosting = posting;
    follow(posting.get(), &ChatImpl::onCurrentRowChanged);
}

// The announcement queued here brings the record's present content on a later turn.
void ChatImpl::follow(ServerDO* record, void (ChatImpl::*handler)())
{
    if (!record)
        return;
    record->getChangeEvent().connect(this, handler, mOwner);
    record->notifyChange();
}

std::deque<Identity> ChatImpl::usedServerObjects() const
{
    std::deque<Identity> identities;
    if (chatRecordOnServer)
        identities.push_back(chatRecordOnServer->getIdentity());
    if (currentPosting)
        identities.push_back(currentPosting->getIdentity());
    return identities;
}

void ChatImpl::post(PostType type, const std::string& sender, const std::string& text, const UserIdentity& identity,
                    const std::vector<std::string>& tokens, int logId)
{
    const SmartPtr<Posting> posting = createPosting(type, sender, text, tokens, logId, identity);
    if (pendingPostings.empty() && throttleOpen()) {
        post(posting);
        postToChatParticipants(posting);
        return;
    }
    pendingPostings.push_back(posting);
    if (pendingPostings.size() == 1)
        startSingleShotTimer();
}

SmartPtr<Posting> ChatImpl::createPosting(PostType type, const std::string& sender, const std::string& text,
                                          const std::vector<std::string>& tokens, int logId,
                                          const UserIdentity& identity)
{
    SmartPtr<Posting> posting(new Posting);
    posting->postType = type;
    posting->senderName = sender;
    posting->setPostingText(text);
    posting->time = currentServerTime();
    posting->tokens = tokens;
    posting->tokens.push_back(std::to_string(logId));
    posting->senderIdentity = UserIdentity(static_cast<const std::string&>(identity));
    ensureMinimumDistanceToFormerEntry(posting);
    syncTimeOfLastRecord(posting);
    return posting;
}

void ChatImpl::post(const SmartPtr<Posting>& posting)
{
    if (!posting)
        return;
    addToLocalChache(posting);
    addToChatRecordOnServer(posting);
}

DateTime ChatImpl::currentServerTime() const
{
    return serverTimeOf(rpcService);
}

void ChatImpl::addToLocalChache(const SmartPtr<Posting>& posting)
{
    if (!posting)
        return;
    const auto [entry, added] = localCache.emplace(std::make_pair(posting->time, posting->senderName), posting);
    if (!added)
        return;
    arrivals.push_back(entry);
    notifyChange();
}

void ChatImpl::addToChatRecordOnServer(const SmartPtr<Posting>& posting)
{
    if (chatRecordOnServer)
        chatRecordOnServer->append(posting);
}

void ChatImpl::postToChatParticipants(const SmartPtr<Posting>& posting)
{
    lastPostMs = hx::time::time_ms();
    if (currentPosting)
        currentPosting->post(posting);
}

bool ChatImpl::throttleOpen() const
{
    return !lastPostMs || hx::time::time_ms() - *lastPostMs > cThrottleMs;
}

void ChatImpl::startSingleShotTimer()
{
    hx::delegate::signal<void()> expiry;
    expiry.connect(this, &ChatImpl::onTimer, mOwner);
    hx::time::TimeOutTimer::start(
        cThrottleMs, boost::function<void()>(expiry),
        MakeMSVCLikeFuncAndLine("void application::dm::ChatImpl::startSingleShotTimer()", __LINE__));
}

void ChatImpl::onTimer()
{
    if (pendingPostings.empty())
        return;
    if (throttleOpen()) {
        const SmartPtr<Posting> next = pendingPostings.front();
        pendingPostings.pop_front();
        post(next);
        postToChatParticipants(next);
        if (pendingPostings.empty())
            return;
    }
    startSingleShotTimer();
}

void ChatImpl::ensureMinimumDistanceToFormerEntry(const SmartPtr<Posting>& posting) const
{
    if (posting->time > timeOfLastRecord)
        return;
    posting->time = timeOfLastRecord;
    posting->time.addMs(1);
}

void ChatImpl::syncTimeOfLastRecord(const SmartPtr<Posting>& posting)
{
    if (timeOfLastRecord < posting->time)
        timeOfLastRecord = posting->time;
}

void ChatImpl::onWholeChatChanged()
{
    for (const auto& entry : chatRecordOnServer->getRecord())
        addToLocalChache(entry.second);
}

void ChatImpl::onCurrentRowChanged()
{
    for (const SmartPtr<Posting>& received : currentPosting->takeReceived()) {
        addToLocalChache(received);
        syncTimeOfLastRecord(received);
    }
}

} // namespace application::dm
