#include "presentation/chat/ChatCounterContainer.h"

#include "domainmodel/chat/Chat.h"
#include "presentation/chat/ChatCounter.h"

ChatCounterContainerElement::ChatCounterContainerElement(const SmartPtr<application::dm::Chat>& chat,
                                                         const boost::shared_ptr<ChatCounter>& counter)
    : mChat(chat), mCounter(counter)
{
}

ChatCounterContainerElement::~ChatCounterContainerElement() = default;

bool ChatCounterContainerElement::operator==(const ChatCounterContainerElement& other) const
{
    return assignedChatIdentity() == other.assignedChatIdentity();
}

std::string ChatCounterContainerElement::assignedChatIdentity() const
{
    return mChat ? std::string(mChat->identity()) : std::string();
}

ChatCounterContainer::~ChatCounterContainer()
{
    for (auto& entry : mElements)
        delete entry.second;
    mElements.clear();
}

// No sum goes out here: the counter's first change brings it.
void ChatCounterContainer::addElement(ChatCounterContainerElement* element)
{
    const std::string identity = element->assignedChatIdentity();
    if (mElements.count(identity))
        return;
    mElements[identity] = element;
    if (element->mCounter)
        QObject::connect(element->mCounter.get(), &ChatCounter::amountChanged, this, &ChatCounterContainer::countElements);
}

ChatCounterContainerElement* ChatCounterContainer::find(const std::string& chatIdentity) const
{
    const auto found = mElements.find(chatIdentity);
    return found == mElements.end() ? nullptr : found->second;
}

void ChatCounterContainer::removeElement(ChatCounterContainerElement* element)
{
    const auto found = mElements.find(element->assignedChatIdentity());
    if (found == mElements.end())
        return;
    if (found->second->mCounter)
        QObject::disconnect(found->second->mCounter.get(), &ChatCounter::amountChanged, this,
                   &ChatCounterContainer::countElements);
    mElements.erase(found);
    countElements(0);
}

void ChatCounterContainer::completeElement(ChatCounterContainerElement* element) const
{
    if (const ChatCounterContainerElement* registered = find(element->assignedChatIdentity()))
        element->mCounter = registered->mCounter;
}

void ChatCounterContainer::countElements(int)
{
    int sum = 0;
    for (const auto& entry : mElements)
        if (entry.second->mCounter)
            sum += entry.second->mCounter->size();
    Q_EMIT overallCounterChanged(sum);
}
