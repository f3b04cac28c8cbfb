#pragma once
// One unread counter per chat identity, so that several chat panels of one chat share it, and
// the sum of all their numbers. The container owns the elements it holds. Main thread only.

#include "smart_ptr/SmartPtr.h"

#include <QObject>

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

class ChatCounter;

namespace application::dm {
class Chat;
}

class ChatCounterContainerElement {
public:
    ChatCounterContainerElement(const SmartPtr<application::dm::Chat>& chat,
                                const boost::shared_ptr<ChatCounter>& counter = {});
    ~ChatCounterContainerElement();

    // The same chat identity.
    bool operator==(const ChatCounterContainerElement& other) const;
    std::string assignedChatIdentity() const;

    SmartPtr<application::dm::Chat> mChat;
    boost::shared_ptr<ChatCounter> mCounter;
};

class ChatCounterContainer : public QObject {
    Q_OBJECT
public:
    ~ChatCounterContainer() override;

    // Takes the element unless one is registered for its chat already (the caller keeps it then).
    void addElement(ChatCounterContainerElement* element);
    ChatCounterContainerElement* find(const std::string& chatIdentity) const;
    // Unregisters the element of the given element's chat; the caller owns it afterwards.
    void removeElement(ChatCounterContainerElement* element);
    // The given element takes the counter of the element registered for its chat, if any.
    void completeElement(ChatCounterContainerElement* element) const;

public Q_SLOTS:
    void countElements(int val);

Q_SIGNALS:
    void overallCounterChanged(int anz);

private:
    std::map<std::string, ChatCounterContainerElement*> mElements;
};
