#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/ComputerInquiries.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "FuncAndLine.h"
#include "log/FullLog.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "service/ServiceRepository.h"
#include "service/StoreMayAnswerLater.h"
#include "service/ThreadAffineCall.h"

#include <memory>
#include <set>

namespace application::dm {

namespace {
// The desktop bit that, with system rights active, keeps every local user out of the cases.
constexpr uint32_t cExcludingDesktop = 2;
}

LocalComputerInquiryImpl::~LocalComputerInquiryImpl()
{
    mTimer.awaitLastCallAndStop();
}

void LocalComputerInquiryImpl::set(const SmartPtr<LocalComputer>& computer)
{
    mLocalComputer = computer;
}

// Both handlers follow every change of the local computer: a new lookup of the list and a
// check; the computer's announcement runs them once at once. The timer's first call comes at
// once as well.
void LocalComputerInquiryImpl::onCreationDone()
{
    LocalComputerInquiry::onCreationDone();
    if (mLocalComputer) {
        const auto owner = hx::threading::currentThreadInfo();
        mLocalComputer->getChangeEvent().connect(this, &LocalComputerInquiryImpl::onComputerChanged, owner);
        mLocalComputer->getChangeEvent().connect(this, &LocalComputerInquiryImpl::onComputerInquiriesChanged, owner);
        mLocalComputer->notifyChange();
    }
    mTimer.start(hx::delegate::makeFunctorBox(hx::delegate::guardedCall(this, &LocalComputerInquiryImpl::onTimer),
                                              hx::threading::currentThreadInfo()),
                 cCheckPeriodMs,
                 MakeMSVCLikeFuncAndLine("virtual void application::dm::LocalComputerInquiryImpl::onCreationDone()",
                                         __LINE__),
                 hx::time::LayerTimer::QUEUE_MIDDLE);
}

// The local computer holds its watcher: holding the computer past shutdown as well would keep
// both alive for ever.
void LocalComputerInquiryImpl::onShutdownBegin()
{
    LocalComputerInquiry::onShutdownBegin();
    mTimer.stopTimer();
    mListRetry.reset();
    disconnect_all();
    mLocalComputer.reset();
}

bool LocalComputerInquiryImpl::hasCurrentInquiry() const
{
    return mCurrentInquiry.get() != nullptr;
}

bool LocalComputerInquiryImpl::withinActiveInquiry() const
{
    return hasCurrentInquiry() && !mCurrentInquiry->isFinished() && !mCurrentInquiry->isErased();
}

SmartPtr<InquiryRdModelProjection> LocalComputerInquiryImpl::currentInquiry() const
{
    return mCurrentInquiry;
}

SmartPtr<User> LocalComputerInquiryImpl::myselfWithinInquiry() const
{
    return mMyself;
}

// Renewal comes first so that observers already see the renewed attendance.
void LocalComputerInquiryImpl::notifyChange()
{
    tryRenewAttendance();
    hx::delegate::Observable::notifyChange();
}

void LocalComputerInquiryImpl::onComputerChanged()
{
    const SmartPtr<Computer> computer = mLocalComputer ? mLocalComputer->computer() : SmartPtr<Computer>();
    if (!computer || !objectRepository() || shutdownBegun())
        return;
    objectRepository()->findComputerInquiriesByComputer(
        computer, service::threadAffineCall(this, &LocalComputerInquiryImpl::onCaseListFound),
        service::threadAffineCall(this, &LocalComputerInquiryImpl::onCaseListLookupFailed));
}

void LocalComputerInquiryImpl::onCaseListFound(const SmartPtr<ComputerInquiries>& list)
{
    if (mListRetry)
        mListRetry->resetPause();
    exchangeAndSubscribeDO(list, &mComputerInquiries, this, &LocalComputerInquiryImpl::onComputerInquiriesChanged);
}

// Nothing else looks the list up again before the local computer changes, which on an unattended
// remote host may take the whole run: until then no case the computer is added to would reach
// its users. A store that timed out or sent an unreadable record may answer a moment later.
void LocalComputerInquiryImpl::onCaseListLookupFailed(hx::ErrorID error)
{
    exchangeAndSubscribeDO(SmartPtr<ComputerInquiries>(), &mComputerInquiries, this,
                           &LocalComputerInquiryImpl::onComputerInquiriesChanged);
    if (mListRetry && service::storeMayAnswerLater(error))
        mListRetry->arm(service::threadAffineCall(this, &LocalComputerInquiryImpl::retryCaseListLookup));
}

void LocalComputerInquiryImpl::retryCaseListLookup()
{
    if (!mListRetry)
        return;
    mListRetry->fired();
    onComputerChanged();
}

void LocalComputerInquiryImpl::onComputerInquiriesChanged()
{
    checkInquiryMembership();
    tryRenewAttendance();
}

void LocalComputerInquiryImpl::onTimer()
{
    checkInquiryMembership();
    tryRenewAttendance();
}

// Checks overlap freely: each answer is handled whole in its own turn, a later one overriding
// an earlier choice.
void LocalComputerInquiryImpl::checkInquiryMembership()
{
    if (!mComputerInquiries || !objectRepository() || shutdownBegun())
        return;
    const SmartPtr<LocalComputerInquiryImpl> self(this);
    objectRepository()->findOnServerWithMissing(
        mComputerInquiries->inquiryTreatments(), [self](const SmartPtr<ObjectList>& found, const MissingKeys& missing) {
            if (!self->shutdownBegun())
                self->onComputerInquiriesFound(found, missing);
        });
}

// Only support cases go on; anything else found under a listed identity is dropped.
void LocalComputerInquiryImpl::onComputerInquiriesFound(const SmartPtr<ObjectList>& found, const MissingKeys& missing)
{
    Cases cases;
    if (found) {
        for (const auto& object : *found) {
            if (const auto inquiry = ::dynamic_pointer_cast<Inquiry>(object))
                cases.push_back(inquiry);
            else if (object)
                hx::FullLog(hx::LogWarning) << "the computer's case list names " << object->getIdentity()
                                            << ", which is no support case";
        }
    }
    removeOrphanedEntries(cases, missing);
    selectOwnInquiry(cases);
}

// Only the answer of a connected server tells that a case is gone: a record it answered as
// missing, or a case found that is no longer alive there. A lookup that failed otherwise (a
// time-out, a lost connection) says nothing about the case, and its entry stays.
void LocalComputerInquiryImpl::removeOrphanedEntries(const Cases& found, const MissingKeys& missing)
{
    if (!mComputerInquiries || !objectRepository()->isConnectedToServer())
        return;
    MissingKeys orphaned(missing);
    for (const auto& inquiry : found) {
        if (!inquiry->isAliveOnServer())
            orphaned.insert(inquiry->getIdentity());
    }
    for (const auto& identity : orphaned)
        mComputerInquiries->eraseFromList(InquiryIdentity(identity));
}

bool LocalComputerInquiryImpl::excludedBySystemRights() const
{
    const auto os = serviceRepository() ? serviceRepository()->instance<::service::OS_AbstractionService>()
                                        : SmartPtr<::service::OS_AbstractionService>();
    if (!os)
        return false;
    const bool excludingDesktop = (os->activeDesktopsOf(os->currentProcessWindowsSessionId()) & cExcludingDesktop) != 0;
    return excludingDesktop && os->systemRightsAreActive();
}

SmartPtr<User> LocalComputerInquiryImpl::mySelfWithinInquiry(const SmartPtr<Inquiry>& inquiry) const
{
    return excludedBySystemRights() ? SmartPtr<User>() : customerIn(inquiry);
}

SmartPtr<User> LocalComputerInquiryImpl::customerIn(const SmartPtr<Inquiry>& inquiry) const
{
    if (!inquiry || !inquiry->isOpen() || !mLocalComputer)
        return {};
    const SmartPtr<User> loggedOn(mLocalComputer->loggedOnUserPtr().get());
    if (loggedOn && inquiry->isClientOfInquiry(loggedOn))
        return loggedOn;
    const SmartPtr<User> console(mLocalComputer->consoleUserPtr().get());
    if (console && inquiry->isClientOfInquiry(console))
        return console;
    return {};
}

LocalComputerInquiryImpl::Judged LocalComputerInquiryImpl::judge(const SmartPtr<Inquiry>& inquiry, bool excluded) const
{
    Judged judged{inquiry, excluded ? SmartPtr<User>() : customerIn(inquiry), Inquiry::Entry()};
    if (judged.myself)
        judged.entry = inquiry->findDescription(judged.myself);
    return judged;
}

bool LocalComputerInquiryImpl::preferred(const Judged& selected, const Judged& candidate)
{
    if (!selected.inquiry || !selected.entry)
        return true;
    const bool candidateFollowsConsole = candidate.entry && candidate.entry->strategy() == Follow_Console;
    return selected.entry->strategy() != Follow_Console && candidateFollowsConsole;
}

void LocalComputerInquiryImpl::selectOwnInquiry(const Cases& found)
{
    const bool excluded = excludedBySystemRights();
    const Judged current = judge(mCurrentInquiry ? mCurrentInquiry->inquiry() : SmartPtr<Inquiry>(), excluded);
    Judged selected = current.myself ? current : Judged();
    for (const auto& inquiry : found) {
        const Judged candidate = judge(inquiry, excluded);
        if (candidate.myself && preferred(selected, candidate))
            selected = candidate;
    }
    const bool moved =
        current.inquiry && (!selected.inquiry || selected.inquiry->getIdentity() != current.inquiry->getIdentity());
    if (current.myself && moved)
        leavePreviousInquiry(current.inquiry);
    if (!selected.inquiry)
        clear();
    else if (!current.inquiry || moved)
        subscribeInquiry(selected.inquiry, selected.myself);
}

// It is always the logged-on user who is sent out; without one nobody is.
void LocalComputerInquiryImpl::leavePreviousInquiry(const SmartPtr<Inquiry>& previous)
{
    const SmartPtr<User> loggedOn(mLocalComputer->loggedOnUserPtr().get());
    if (loggedOn)
        previous->hasToLeaveBecauseOfConsole(loggedOn, {}, {});
}

void LocalComputerInquiryImpl::clear()
{
    exchangeAndSubscribeDO(SmartPtr<InquiryRdModelProjection>(), &mCurrentInquiry, this,
                           &LocalComputerInquiryImpl::notifyChange);
    exchangeAndSubscribeDO(SmartPtr<User>(), &mMyself, this, &LocalComputerInquiryImpl::notifyChange);
}

void LocalComputerInquiryImpl::subscribeInquiry(const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user)
{
    exchangeAndSubscribeDO(user, &mMyself, this, &LocalComputerInquiryImpl::checkInquiryMembership);
    if (!inquiry || (mCurrentInquiry && mCurrentInquiry->identity() == inquiry->getIdentity()))
        return;
    objectRepository()->createInquiryRdModelProjection(
        inquiry,
        service::DO_Repository::typed(
            bindExchangeAndSubscribeDO(&mCurrentInquiry, this, &LocalComputerInquiryImpl::notifyChange)),
        bindClearAndUnsubscribeDO(&mCurrentInquiry, this, &LocalComputerInquiryImpl::notifyChange));
}

// Local checks only: the server is written while the entry is unavailable or names another
// address than the user object's current one.
void LocalComputerInquiryImpl::tryRenewAttendance()
{
    if (!mCurrentInquiry || !mMyself)
        return;
    const SmartPtr<Inquiry> inquiry = mCurrentInquiry->inquiry();
    const auto entry = inquiry ? inquiry->findDescription(mMyself) : Inquiry::Entry();
    if (!entry)
        return;
    if (entry->isAvailable() && std::string(entry->userIdentity()) == mMyself->getAddr())
        return;
    inquiry->renewAttendance(mMyself, {}, {});
}

} // namespace application::dm
