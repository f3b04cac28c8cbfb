#pragma once
// Follows a chat from the moment it is made and hands the postings that reach the chat after
// that to its receiver, change by change, on the thread that made it; a change that brings no
// new posting hands nothing. Holds the chat while it lives, so the chat keeps receiving.

#include "delegate/CallBack.h"
#include "domainmodel/chat/ChatRecord.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <cstddef>

namespace application::dm {

class Chat;

class ChatPostingsFollower : public hx::delegate::CallBack {
public:
    using Arrived = boost::function<void(const ChatRecord&)>;

    ChatPostingsFollower(const SmartPtr<Chat>& chat, const Arrived& arrived);
    ~ChatPostingsFollower() override;
    ChatPostingsFollower(const ChatPostingsFollower&) = delete;
    ChatPostingsFollower& operator=(const ChatPostingsFollower&) = delete;

private:
    void onChatChange();

    SmartPtr<Chat> mChat;
    Arrived mArrived;
    std::size_t mMark = 0;
};

} // namespace application::dm
