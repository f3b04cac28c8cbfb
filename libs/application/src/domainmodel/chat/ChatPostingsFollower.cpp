#include "domainmodel/chat/ChatPostingsFollower.h"

#include "domainmodel/chat/Chat.h"
#include "threading/Threads.h"

namespace application::dm {

ChatPostingsFollower::ChatPostingsFollower(const SmartPtr<Chat>& chat, const Arrived& arrived)
    : mChat(chat), mArrived(arrived)
{
    if (!mChat)
        return;
    // What the chat holds now is what its reader already has: only later arrivals are news.
    mChat->postingsSince(mMark);
    mChat->getChangeEvent().connect(this, &ChatPostingsFollower::onChatChange, hx::threading::currentThreadInfo());
}

ChatPostingsFollower::~ChatPostingsFollower()
{
    disconnect_all();
}

void ChatPostingsFollower::onChatChange()
{
    const ChatRecord arrived = mChat->postingsSince(mMark);
    if (!arrived.empty() && mArrived)
        mArrived(arrived);
}

} // namespace application::dm
