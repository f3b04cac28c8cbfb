#include "service/private/SessionFactoryImpl.h"

#include "delegate/SyncCallbacks.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/SyncDO_Callbacks.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/SessionCreationHelper.h"
#include "domainmodel/session/SessionIdDeEncoderPolicy.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/values/Identity.h"
#include "log/FullLog.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/Posting.h"
#include "time/DateTime.h"
#include "tools/RandomPatterns.h"

namespace application::service {

namespace {

// Eight places, each one random character.
const char* const cEightPlaces = "~~~~~~~~";

} // namespace

SessionFactoryImpl::~SessionFactoryImpl()
{
    disconnect_all();
}

void SessionFactoryImpl::onCreationDone()
{
    SessionFactory::onCreationDone();
    if (objectRepository())
        objectRepository()->shutdownEvent.connect(this, &SessionFactoryImpl::release,
                                                  hx::threading::currentThreadInfo());
}

std::string SessionFactoryImpl::createVersionEncodedSessionId(unsigned int majorVersion)
{
    return dm::SessionIdDeEncoderPolicy::createVersionEncodedSessionId(std::createUniqueNumber(cEightPlaces),
                                                                      majorVersion);
}

std::string SessionFactoryImpl::createLockCode()
{
    return std::createUID(cEightPlaces);
}

// Creation ---------------------------------------------------------------------------------------

void SessionFactoryImpl::createSession(const SmartPtr<dm::Inquiry>& inquiry,
                                       const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration,
                                       const SmartPtr<dm::Supporter>& supporter, const Found& success,
                                       const Failure& failure)
{
    logProgress("session create start: ");
    start(inquiry, configuration, supporter, success, failure);
    requestAll([this](const Found& found, const Failure& failed) { objectRepository()->createChat(found, failed); },
               [this](const NameCreated& created, const Failure& failed) {
                   findAndCreateFreeSessionName(created, failed);
               });
}

void SessionFactoryImpl::createSessionWithName(const SmartPtr<dm::Inquiry>& inquiry,
                                               const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration,
                                               const dm::SessionNameIdentity& name, const std::string& lockCode,
                                               const dm::ChatIdentity& chat, const dm::DateTime& created,
                                               const SmartPtr<dm::Supporter>& supporter, const Found& success,
                                               const Failure& failure)
{
    logProgress("session create start: ");
    start(inquiry, configuration, supporter, success, failure);
    creationTime = created;
    requestAll(
        [this, chat](const Found& found, const Failure& failed) { objectRepository()->findChat(chat, found, failed); },
        [this, name, lockCode](const NameCreated& done, const Failure& failed) {
            findAndCreateFreeSessionName(done, failed, name, lockCode);
        });
}

void SessionFactoryImpl::start(const SmartPtr<dm::Inquiry>& inquiry_,
                               const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration_,
                               const SmartPtr<dm::Supporter>& supporter_, const Found& success, const Failure& failure)
{
    self = SmartPtr<SessionFactoryImpl>(this);
    successCallback = success;
    failureCallback = failure;
    inquiry = inquiry_;
    configuration = configuration_;
    supporter = supporter_;
    nameAttempts = 0;
}

template <class ChatRequest, class NameRequest>
void SessionFactoryImpl::requestAll(const ChatRequest& requestSessionChat, const NameRequest& requestSessionName)
{
    // Every request is counted before the first answer can arrive: the repository answers later.
    const SmartPtr<dm::SyncDO_Callbacks> join(
        new dm::SyncDO_Callbacks(slot(&SessionFactoryImpl::onAllObjsFound), slot(&SessionFactoryImpl::onFailure)));
    DO_Repository* objects = objectRepository();
    objects->findChat(dm::Identity(inquiry->historyIdentity()), join->bindSuccess(slot(&SessionFactoryImpl::onInquiryChatFound)),
                      join->bindError());
    objects->findChat(dm::Identity(inquiry->notesIdentity()), join->bindSuccess(slot(&SessionFactoryImpl::onNotesChatFound)),
                      join->bindError());
    requestSessionChat(join->bindSuccess(slot(&SessionFactoryImpl::onSessionChatCreated)), join->bindError());
    const auto onAccount = join->bindSuccess();
    const auto setAccount = slot(&SessionFactoryImpl::setCompanyAccount);
    objects->findCompanyAccountOfSupporter(
        supporter,
        [setAccount, onAccount](const SmartPtr<dm::CompanyAccount>& account) {
            setAccount(account);
            onAccount();
        },
        join->bindError());
    requestSessionName(join->bindSuccess(slot(&SessionFactoryImpl::onSessionOnServerCreated)), join->bindError());
}

void SessionFactoryImpl::logProgress(const char* step) const
{
    const SmartPtr<::service::RpcService> rpc =
        serviceRepository() ? serviceRepository()->instance<::service::RpcService>() : nullptr;
    hx::FullLog(hx::LogProfile) << step << hx::time::DateTime::Current().ToISO8601_w_MS(true)
                                << ", sent: " << (rpc ? rpc->sentMsgs() : 0u)
                                << ", received: " << (rpc ? rpc->recMsgs() : 0u) << " msgs absolute.";
}

void SessionFactoryImpl::onInquiryChatFound(const SmartPtr<dm::DomainObject>& chat)
{
    historyChat = SmartPtr<dm::Chat>(dynamic_cast<dm::Chat*>(chat.get()));
}

void SessionFactoryImpl::onNotesChatFound(const SmartPtr<dm::DomainObject>& chat)
{
    notesChat = SmartPtr<dm::Chat>(dynamic_cast<dm::Chat*>(chat.get()));
}

void SessionFactoryImpl::onSessionChatCreated(const SmartPtr<dm::DomainObject>& chat)
{
    sessionChat = SmartPtr<dm::Chat>(dynamic_cast<dm::Chat*>(chat.get()));
}

void SessionFactoryImpl::setCompanyAccount(const SmartPtr<dm::CompanyAccount>& account)
{
    companyAccount = account;
}

void SessionFactoryImpl::onSessionOnServerCreated(const SmartPtr<dm::DomainObject>& name)
{
    sessionName = SmartPtr<dm::SessionName>(dynamic_cast<dm::SessionName*>(name.get()));
}

void SessionFactoryImpl::onAllObjsFound()
{
    DO_Repository* objects = objectRepository();
    const dm::SessionImpl::ChatPair chats(historyChat, sessionChat);
    const auto logEvents = objects->createLocalSingleton<dm::LogEventToChatService>(chats);
    const auto meter = objects->createDistributed<dm::Taxameter>();
    const auto bundle = dm::SessionCreationHelper::create(
        supporter, meter, logEvents, inquiry, configuration, notesChat,
        sessionName ? sessionName->sessionNameIdentity() : dm::SessionNameIdentity(), lockCode,
        guestEndSplashScreen(), creationTime);
    // The session takes the bundle and the chats before its creation completes.
    DistributedDO_Repository* distributed = objects->distributedRepository();
    SmartPtr<dm::SessionImpl> session(
        distributed ? dynamic_cast<dm::SessionImpl*>(distributed->resolve(dm::Session::type()).get()) : nullptr);
    if (!session) {
        onFailure(hx::melko_NotImplemented);
        return;
    }
    session->set(bundle);
    session->set(chats);
    distributed->onCreationDone(SmartPtr<dm::DomainObject>(session.get()));
    if (sessionName)
        sessionName->set(inquiry);
    logProgress("session create done: ");
    const Found success = successCallback;
    release();
    success(SmartPtr<dm::DomainObject>(session.get()));
}

void SessionFactoryImpl::onFailure(hx::ErrorID code)
{
    hx::merge(&error, code);
    const Failure failure = failureCallback;
    const hx::ErrorID first = error;
    release();
    failure(first);
}

void SessionFactoryImpl::release()
{
    disconnect_all();
    // The caller of a step holds the factory until the step returns.
    const SmartPtr<SessionFactoryImpl> keep = self;
    self.reset();
}

// Session names -----------------------------------------------------------------------------------

void SessionFactoryImpl::findAndCreateFreeSessionName(const NameCreated& success, const Failure& failure)
{
    createAndSafeSessionNameLockCode();
    createSessionNameOnServer(dm::Identity::createIdentifier(dm::SessionName::type(), createVersionEncodedSessionId()),
                              success, failure);
}

void SessionFactoryImpl::findAndCreateFreeSessionName(const NameCreated& success, const Failure& failure,
                                                      const dm::SessionNameIdentity& name,
                                                      const std::string& givenLockCode)
{
    lockCode = givenLockCode;
    createSessionNameOnServer(name, success, failure);
}

void SessionFactoryImpl::createSessionNameOnServer(const dm::Identity& name, const NameCreated& success,
                                                   const Failure& failure)
{
    ++nameAttempts;
    const auto onError = slot(&SessionFactoryImpl::onSessionNameCreationError);
    objectRepository()->serverObjects()->create(name, lockCode, success, [onError, success, failure](hx::ErrorID code) {
        onError(code, success, failure);
    });
}

void SessionFactoryImpl::onSessionNameCreationError(hx::ErrorID code, const NameCreated& success,
                                                    const Failure& failure)
{
    // Held under another lock code: that number is taken, so try another. A server that
    // refuses every number would otherwise keep the creation asking for ever.
    if (code == hx::dl_WrongLockCode && nameAttempts < cMaxNameAttempts)
        findAndCreateFreeSessionName(success, failure);
    else
        failure(code);
}

void SessionFactoryImpl::createAndSafeSessionNameLockCode()
{
    lockCode = createLockCode();
}

std::string SessionFactoryImpl::createVersionEncodedSessionId() const
{
    const SmartPtr<dm::ProductVersion> version = objectRepository()->instanceOfProductVersion();
    return createVersionEncodedSessionId(version ? static_cast<unsigned int>(version->majorVersion()) : 0u);
}

dm::SplashScreenUrlValue SessionFactoryImpl::guestEndSplashScreen() const
{
    return companyAccount ? companyAccount->guestFinishSplashScreen() : dm::SplashScreenUrlValue();
}

// Destruction -------------------------------------------------------------------------------------

void SessionFactoryImpl::destroy(const SmartPtr<dm::Session>& session, const Done& done, const Failure& failure)
{
    const SmartPtr<dm::SessionImpl> held(dynamic_cast<dm::SessionImpl*>(session.get()));
    if (!held || !held->isLocalCreatedSession()) {
        dm::DistributedDO::postFailure(failure, hx::sl_WrongState);
        return;
    }
    held->onShutdownBegin();
    const SmartPtr<hx::delegate::SyncCallbacks> join(new hx::delegate::SyncCallbacks(done, failure));
    DO_Repository* objects = objectRepository();
    objects->removeDistributedDO(held->taxameter(), join->bindSuccess(), join->bindError());
    objects->removeDistributedDO(held, join->bindSuccess(), join->bindError());
    objects->destroyChat(held->sessionChat(), join->bindSuccess(), join->bindError());
    objects->removeServerDOs({dm::Identity(held->sessionNameIdentity())}, join->bindSuccess(), join->bindError());
}

} // namespace application::service
