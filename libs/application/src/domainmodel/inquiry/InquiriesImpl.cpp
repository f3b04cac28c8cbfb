#include "domainmodel/inquiry/InquiriesImpl.h"

#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/user/User.h"
#include "service/DO_Repository.h"
#include "service/StoreMayAnswerLater.h"
#include "service/ThreadAffineCall.h"
#include "threading/Posting.h"

#include <QObject>

#include <iterator>
#include <utility>

namespace application::dm {

namespace {

const char* const cCaseType = "Inquiry";

std::string counterKey()
{
    return ServerDO::createKey("InquiryIDCounter", "Option");
}

std::string closingMessage()
{
    return QObject::tr("Der Supportfall wurde geschlossen.").toUtf8().toStdString();
}

// A store that may answer later (a time-out, a record it could not read) or a lost connection
// says nothing about the session: it may still run, with the supporter and the customer in it.
bool sessionMayStillRun(hx::ErrorID code)
{
    return service::storeMayAnswerLater(code) || code == hx::sl_ConnectionClosed ||
           code == hx::sl_NotConnectedToServer;
}

// Only a support case goes on; a record of another type found under the identity is dropped.
} // namespace

InquiriesImpl::~InquiriesImpl()
{
    disconnect_all();
}

void InquiriesImpl::onShutdownBegin()
{
    mClosesAwaitingSession.clear();
    disconnect_all();
    Inquiries::onShutdownBegin();
}

std::string InquiriesImpl::keyOf(const Identity& inquiry)
{
    return createKey(inquiry.type(), inquiry.name());
}

int InquiriesImpl::addInquiryPersistant(const SmartPtr<Inquiry>& inquiry)
{
    const std::string identity = inquiry->getIdentity();
    setPersistantKey(keyOf(Identity(identity)), identity);
    return 0;
}

void InquiriesImpl::eraseFromList(const InquiryIdentity& inquiry)
{
    // A case not listed changes nothing and announces nothing.
    if (lists(Identity(inquiry)))
        eraseKey(keyOf(Identity(inquiry)));
}

bool InquiriesImpl::lists(const Identity& inquiry) const
{
    return values().count(keyOf(inquiry)) != 0;
}

std::deque<Identity> InquiriesImpl::inquiryTreatments() const
{
    std::deque<Identity> cases;
    for (const auto& [key, value] : values())
        if (std::optional<Identity> inquiry = inquiryTreatmentOf(key, value))
            cases.push_back(std::move(*inquiry));
    return cases;
}

std::optional<Identity> InquiriesImpl::inquiryTreatmentOf(const std::string& key, const std::string& value) const
{
    if (!isOfType(key, cCaseType))
        return std::nullopt;
    return Identity(value);
}

bool InquiriesImpl::isOfType(const std::string& key, const std::string& typeWord) const
{
    // The usual key begins with the bare type word: taken without splitting the whole key,
    // which would copy every part of every key each time the list is read.
    const size_t end = typeWord.size();
    if (key.compare(0, end, typeWord) == 0 && (key.size() == end || key[end] == '~'))
        return true;
    const Keys parts = splitKey(key);
    return !parts.empty() && parts.front() == typeWord;
}

uint32_t InquiriesImpl::getInquiryID_AndRaiseIt()
{
    // A local read and write: other modules read the "[n]" form, which the store's atomic
    // increment (a bare number) would not keep. Two processes may hand out the same number.
    const uint32_t next = storedNextNumber();
    setPersistantKey(counterKey(), valueText(next + 1));
    mLastHandedOut = next;
    return next;
}

// An absent counter starts at 1. One that does not read (another writer broke it) goes on after
// the last number this list handed out, so that no number is handed out twice in the process.
uint32_t InquiriesImpl::storedNextNumber() const
{
    const auto stored = values().find(counterKey());
    if (stored == values().end())
        return 1;
    unsigned int next = 1;
    return readValue(stored->second, &next) ? next : mLastHandedOut + 1;
}

bool InquiriesImpl::isConnectedToServer() const
{
    return syncState() == 3;
}

hx::ErrorID InquiriesImpl::closeInquiry(const InquiryIdentity& inquiry, const SmartPtr<User>& user)
{
    // Only the list's own cases: a caller cannot close a case of another list through it.
    if (!lists(Identity(inquiry)))
        return hx::hx_DoesNotExists;
    const auto found = service::threadAffineCall(this, &InquiriesImpl::onInquiryForFinishFound);
    objectRepository()->findOnServer(Identity(inquiry), [found, user](const SmartPtr<DomainObject>& object) {
        found(object, user);
    }, service::DO_Repository::Failure());
    return hx::NoError;
}

void InquiriesImpl::onInquiryForFinishFound(const SmartPtr<DomainObject>& found, const SmartPtr<User>& user)
{
    const SmartPtr<Inquiry> inquiry = ::dynamic_pointer_cast<Inquiry>(found);
    if (!inquiry)
        return;
    // A close asked again takes a waiting one over, for the session the case has now.
    const auto waiting = mClosesAwaitingSession.find(inquiry->getIdentity());
    if (waiting != mClosesAwaitingSession.end()) {
        waiting->second.user = user;
        waiting->second.session = inquiry->assignedSession();
    }
    finishSessionOf(inquiry, user);
}

// The answer is for the session the case links now, which may have changed by then.
void InquiriesImpl::finishSessionOf(const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user)
{
    const auto finished = service::threadAffineCall(this, &InquiriesImpl::onSessionFinished);
    const std::string session = inquiry->assignedSession();
    inquiry->finishSession(
        [finished, inquiry, user, session] { finished(hx::NoError, inquiry, user, session); },
        [finished, inquiry, user, session](hx::ErrorID code) { finished(code, inquiry, user, session); });
}

// A case closed over a session that may still run would keep it with nobody to close it: no
// closing, no comments, no summary. Any other end of the finishing closes the case, unless the
// case has linked another session meanwhile.
void InquiriesImpl::onSessionFinished(hx::ErrorID code, const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user,
                                      const std::string& session)
{
    if (linksAnotherSession(*inquiry, session))
        return endWaitForOldSession(*inquiry);
    if (sessionMayStillRun(code))
        return awaitSession(inquiry, user);
    // An answer came: a close of the same case that waits has nothing left to wait for.
    mClosesAwaitingSession.erase(inquiry->getIdentity());
    // Only the message needs the history.
    const auto chatFound = service::threadAffineCall(this, &InquiriesImpl::onChatFoundForClosingMessage);
    const auto chatMissing = service::threadAffineCall(this, &InquiriesImpl::onCloseError);
    objectRepository()->findChat(
        Identity(inquiry->historyIdentity()),
        [chatFound, inquiry, user](const SmartPtr<DomainObject>& chat) { chatFound(chat, inquiry, user); },
        [chatMissing, inquiry](hx::ErrorID code) { chatMissing(code, inquiry); });
}

// A supporter started it in the case after the close's session had ended by itself: it is
// not the close's to end, and the case stays open with it.
bool InquiriesImpl::linksAnotherSession(const Inquiry& inquiry, const std::string& session)
{
    const std::string linked = inquiry.assignedSession();
    return !linked.empty() && linked != session;
}

// A close asked again for the new session has taken the wait over, and keeps it.
void InquiriesImpl::endWaitForOldSession(const Inquiry& inquiry)
{
    const auto waiting = mClosesAwaitingSession.find(inquiry.getIdentity());
    if (waiting != mClosesAwaitingSession.end() && waiting->second.session != inquiry.assignedSession())
        mClosesAwaitingSession.erase(waiting);
}

void InquiriesImpl::onChatFoundForClosingMessage(const SmartPtr<DomainObject>& found, const SmartPtr<Inquiry>& inquiry,
                                                 const SmartPtr<User>& user)
{
    // A closed case has had its message already.
    const SmartPtr<Chat> chat(dynamic_cast<Chat*>(found.get()));
    if (chat && inquiry->isOpen())
        chat->postChat(user->displayName(), user->userIdentity(), closingMessage());
    inquiry->close();
}

void InquiriesImpl::onCloseError(hx::ErrorID, const SmartPtr<Inquiry>& inquiry)
{
    inquiry->close();
}

// A second close of a waiting case has joined its wait, and its pause.
void InquiriesImpl::awaitSession(const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user)
{
    const auto [place, begun] = mClosesAwaitingSession.try_emplace(inquiry->getIdentity());
    if (begun)
        place->second = WaitingClose{inquiry, user, inquiry->assignedSession(), ++mWaitsBegun,
                                     std::make_unique<hx::time::RetryBackOff>("case closing retry")};
    followServerConnection();
    armRetry(place->first, place->second);
}

// Without a connection a retry would only fail at once, over and over: the next connection
// asks instead. The drop is noted here too, since the connection may be back before its notice
// is handled, and both notices would then read "connected" and ask nothing.
void InquiriesImpl::armRetry(const std::string& identity, WaitingClose& waiting)
{
    service::DO_Repository* repository = objectRepository();
    if (!repository || !repository->isConnectedToServer())
        return noteDrop();
    const auto retry = service::threadAffineCall(this, &InquiriesImpl::retrySessionFinish);
    waiting.retry->arm([retry, identity, number = waiting.number] { retry(identity, number); });
}

// A late call is one of a wait that has ended since, or of a retry stopped after its timer had
// fired: a new connection has asked since.
void InquiriesImpl::retrySessionFinish(const std::string& identity, uint64_t number)
{
    const auto place = mClosesAwaitingSession.find(identity);
    if (place != mClosesAwaitingSession.end() && place->second.number == number && place->second.retry->fired())
        askAgain(place);
}

// The wait stays until an answer comes; the next one after it, if any.
InquiriesImpl::WaitingCloses::iterator InquiriesImpl::askAgain(WaitingCloses::iterator waiting)
{
    if (!stillWaits(waiting->first, waiting->second))
        return mClosesAwaitingSession.erase(waiting);
    finishSessionOf(waiting->second.inquiry, waiting->second.user);
    return std::next(waiting);
}

// A case that has left the list meanwhile, erased, is no longer the list's to close. One that
// another process closed, its session finished there, has had its closing: asking again would
// write the ending of no session over the one written there. A session started in the case
// since, the close's own having ended by itself, is not the close's to end.
bool InquiriesImpl::stillWaits(const std::string& identity, const WaitingClose& waiting) const
{
    if (!lists(Identity(identity)))
        return false;
    const Inquiry& inquiry = *waiting.inquiry;
    const std::string session = inquiry.assignedSession();
    if (session.empty())
        return inquiry.isOpen();
    return session == waiting.session;
}

void InquiriesImpl::followServerConnection()
{
    service::DO_Repository* repository = objectRepository();
    if (mFollowsServerConnection || !repository)
        return;
    mFollowsServerConnection = true;
    // Connected first: a change between the reading and the connecting would go unheard.
    repository->changedConnectionEvent().connect(this, &InquiriesImpl::onServerConnectionChanged,
                                                 hx::threading::currentThreadInfo());
    mServerConnected = repository->isConnectedToServer();
}

// A close that failed with no connection has no retry armed, and the pause that the time-outs
// of a failing connection grew would hold the closes back on the next one for up to a minute.
void InquiriesImpl::onServerConnectionChanged()
{
    service::DO_Repository* repository = objectRepository();
    const bool connected = repository && repository->isConnectedToServer();
    if (connected == mServerConnected)
        return;
    if (!connected)
        return noteDrop();
    mServerConnected = true;
    for (auto waiting = mClosesAwaitingSession.begin(); waiting != mClosesAwaitingSession.end();) {
        waiting->second.retry->stopAndResetPause();
        waiting = askAgain(waiting);
    }
}

// Every close waits for the next connection, whoever noticed the drop first: a retry still armed
// would only fail at once.
void InquiriesImpl::noteDrop()
{
    mServerConnected = false;
    for (auto& [identity, waiting] : mClosesAwaitingSession)
        waiting.retry->stopAndResetPause();
}

hx::ErrorID InquiriesImpl::eraseInquiry(const InquiryIdentity& inquiry)
{
    if (!lists(Identity(inquiry)))
        return hx::hx_DoesNotExists;
    objectRepository()->findOnServer(Identity(inquiry), service::threadAffineCall(this, &InquiriesImpl::destroyInquiry),
                                     service::DO_Repository::Failure());
    // At once, before the case is found: the virtual one, so that a derived list's runs.
    eraseFromList(inquiry);
    return hx::NoError;
}

void InquiriesImpl::destroyInquiry(const SmartPtr<DomainObject>& found)
{
    // Nobody waits for the outcome.
    if (const SmartPtr<Inquiry> inquiry = ::dynamic_pointer_cast<Inquiry>(found))
        objectRepository()->destroyInquiry(inquiry, [] {}, service::DO_Repository::Failure());
}

} // namespace application::dm
