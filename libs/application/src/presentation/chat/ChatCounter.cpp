#include "presentation/chat/ChatCounter.h"

#include "domainmodel/chat/Chat.h"
#include "domainmodel/user/User.h"
#include "presentation/chat/ChatServerTime.h"

using application::dm::Posting;

boost::shared_ptr<ChatCounter> ChatCounter::create(application::service::DO_Repository& repository,
                                                   const SmartPtr<application::dm::Chat>& chat,
                                                   const SmartPtr<application::dm::User>& mySelf)
{
    boost::shared_ptr<ChatCounter> counter(new ChatCounter);
    counter->setup(repository, chat, mySelf);
    return counter;
}

ChatCounter::~ChatCounter()
{
    disconnect_all();
}

void ChatCounter::setup(application::service::DO_Repository& repository, const SmartPtr<application::dm::Chat>& chat,
                        const SmartPtr<application::dm::User>& mySelf)
{
    DM_AccessTools::setup(&repository);
    mStartTime = chat_display::currentServerTime(*this);
    setMySelf(mySelf);
    mChat = chat;
    if (mChat)
        mChat->getChangeEvent().connect(this, &ChatCounter::onDomainModelChanged);
}

bool ChatCounter::counts(const SmartPtr<application::dm::Chat>& chat,
                         const SmartPtr<application::dm::User>& mySelf) const
{
    return mChat == chat && mMySelf == mySelf;
}

void ChatCounter::onDomainModelChanged()
{
    updateModel();
}

// A record whose size did not change is not looked at; one that shrank is run through too.
void ChatCounter::updateModel()
{
    if (!mChat)
        return;
    const application::dm::ChatRecord record = mChat->getChatRecord();
    if (nothingAdded(record))
        return;
    for (const auto& entry : record)
        if (entry.second && firstLook(entry.second))
            appendToChat(entry.second);
    mLastRecordSize = static_cast<int32_t>(record.size());
}

void ChatCounter::setMySelf(const SmartPtr<application::dm::User>& mySelf)
{
    mMySelf = mySelf;
    // Whose own a posting is depends on the user.
    mJudged.clear();
}

bool ChatCounter::firstLook(const SmartPtr<Posting>& posting)
{
    return mMySelf && mJudged.try_emplace(posting.get(), posting).second;
}

bool ChatCounter::nothingAdded(const application::dm::ChatRecord& record) const
{
    return record.size() == static_cast<size_t>(mLastRecordSize);
}

std::string ChatCounter::sameness(const Posting& posting)
{
    const std::string name = posting.senderName;
    return std::to_string(posting.time.totalMs()) + '\n' + std::to_string(name.size()) + '\n' + name +
           posting.postingText();
}

bool ChatCounter::known(const Posting& posting) const
{
    return mKnown.count(sameness(posting)) != 0;
}

void ChatCounter::appendToChat(const SmartPtr<Posting>& posting)
{
    if (!mMySelf || !posting)
        return;
    const std::string& author = posting->senderIdentity;
    if (author == static_cast<const std::string&>(mMySelf->userIdentity()))
        return;
    if (posting->postType == application::dm::LOG)
        return;
    if (!(mStartTime < posting->time))
        return;
    if (known(*posting))
        return;
    mUnreadPostings.append(*posting);
    mKnown.insert(sameness(*posting));
    Q_EMIT amountChanged(size());
}

void ChatCounter::removeFromList(const SmartPtr<Posting>& posting)
{
    if (!posting)
        return;
    for (int i = 0; i < mUnreadPostings.size(); ++i) {
        if (!(mUnreadPostings.at(i) == *posting))
            continue;
        mReadPostings.append(mUnreadPostings.takeAt(i));
        Q_EMIT amountChanged(size());
        return;
    }
}

void ChatCounter::clear()
{
    if (mUnreadPostings.isEmpty())
        return;
    while (!mUnreadPostings.isEmpty())
        mReadPostings.append(mUnreadPostings.takeFirst());
    Q_EMIT amountChanged(0);
}

void ChatCounter::forceUpdate()
{
    Q_EMIT amountChanged(size());
}
