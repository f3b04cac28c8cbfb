#include "service/private/ChatFactory.h"

#include "domainmodel/chat/ChatImpl.h"
#include "domainmodel/chat/ChatRecordOnServer.h"
#include "domainmodel/chat/CurrentPosting.h"
#include "domainmodel/values/UUID.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/ThreadAffineCall.h"
#include "threading/Posting.h"

namespace application::service {

ChatFactory::ChatFactory() = default;

ChatFactory::~ChatFactory()
{
    disconnect_all();
}

void ChatFactory::onCreationDone()
{
    DomainObjectTraits<1>::onCreationDone();
    if (objectRepository())
        objectRepository()->shutdownEvent.connect(this, &ChatFactory::shutdown, hx::threading::currentThreadInfo());
}

void ChatFactory::create(const Found& success, const Failure& failure)
{
    createId();
    start(success, failure);
    createRecords();
}

void ChatFactory::find(const dm::Identity& chat, const Found& success, const Failure& failure)
{
    chatIdentity = chat;
    start(success, failure);
    findRecords();
}

void ChatFactory::destroy(const SmartPtr<dm::ChatImpl>& chat, const Done& success, const Failure& failure)
{
    if (!chat) {
        if (success)
            success();
        return;
    }
    objectRepository()->removeServerDOs(chat->usedServerObjects(), success, failure);
}

void ChatFactory::shutdown()
{
    const SmartPtr<ChatFactory> keep = release();
}

std::string ChatFactory::rowsIdentity() const
{
    return dm::Identity::createIdentifier(dm::ChatRecordOnServer::type(), dm::Identity(chatIdentity).name());
}

std::string ChatFactory::currentRowIdentity() const
{
    return dm::Identity::createIdentifier(dm::CurrentPosting::type(), dm::Identity(chatIdentity).name());
}

void ChatFactory::createId()
{
    chatIdentity = dm::Identity::createIdentifier(dm::Chat::type(), dm::UUID());
}

void ChatFactory::start(const Found& success, const Failure& failure)
{
    keepAlive = SmartPtr<ChatFactory>(this);
    successCallback = success;
    failureCallback = failure;
}

void ChatFactory::createRecords()
{
    ServerDO_Repository& records = *objectRepository()->serverObjects();
    records.create(rowsIdentity(), std::string(),
                   DO_Repository::typed(threadAffineCall(this, &ChatFactory::setChatRows)),
                   threadAffineCall(this, &ChatFactory::onFailure));
    records.create(currentRowIdentity(), std::string(),
                   DO_Repository::typed(threadAffineCall(this, &ChatFactory::setCurrentRow)),
                   threadAffineCall(this, &ChatFactory::onFailure));
}

void ChatFactory::findRecords()
{
    DO_Repository& objects = *objectRepository();
    objects.findOnServer(rowsIdentity(), DO_Repository::typed(threadAffineCall(this, &ChatFactory::setChatRows)),
                         threadAffineCall(this, &ChatFactory::onFailure));
    objects.findOnServer(currentRowIdentity(),
                         DO_Repository::typed(threadAffineCall(this, &ChatFactory::setCurrentRow)),
                         threadAffineCall(this, &ChatFactory::onFailure));
}

void ChatFactory::setChatRows(const SmartPtr<dm::ChatRecordOnServer>& rows)
{
    chatRows = rows;
    onAnotherEvent();
}

void ChatFactory::setCurrentRow(const SmartPtr<dm::CurrentPosting>& row)
{
    currentRow = row;
    onAnotherEvent();
}

void ChatFactory::onFailure(hx::ErrorID code)
{
    hx::merge(&error, code);
    onAnotherEvent();
}

void ChatFactory::onAnotherEvent()
{
    if (--outstandingAnswers > 0)
        return;
    // A record of another class under the record's type word arrives as an empty object.
    if (!error && (!chatRows || !currentRow))
        error = hx::sl_WrongType;
    const SmartPtr<dm::DomainObject> chat = error ? SmartPtr<dm::DomainObject>() : localChat();
    const Found success = successCallback;
    const Failure failure = failureCallback;
    const hx::ErrorID reported = error;
    const SmartPtr<ChatFactory> keep = release();
    if (chat) {
        if (success)
            success(chat);
    } else if (failure) {
        failure(reported);
    }
}

SmartPtr<dm::DomainObject> ChatFactory::localChat()
{
    LocalDO_Repository& local = objectRepository()->localRepository();
    if (const SmartPtr<dm::DomainObject> known = local.find(chatIdentity))
        return known;
    const SmartPtr<dm::ChatImpl> chat(dynamic_cast<dm::ChatImpl*>(local.resolve(dm::Chat::type()).get()));
    if (!chat) {
        error = hx::sl_UnknownType;
        return {};
    }
    // The current posting first: the chat follows both records from here on.
    local.configure_w_name(chat, chatIdentity, currentRow, chatRows);
    local.fireCreationDoneEvent(chat);
    return local.add(chat);
}

SmartPtr<ChatFactory> ChatFactory::release()
{
    disconnect_all();
    chatRows.reset();
    currentRow.reset();
    successCallback.clear();
    failureCallback.clear();
    return std::move(keepAlive);
}

} // namespace application::service
