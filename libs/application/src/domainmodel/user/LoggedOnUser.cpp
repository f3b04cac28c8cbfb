#include "domainmodel/user/LoggedOnUser.h"

#include "domainmodel/config/Configuration.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/values/ProductRole.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "middleware/common/Addr.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "service/DO_Repository.h"
#include "service/ThreadAffineCall.h"
#include "threading/Posting.h"

// Qt headers last: their "emit" keyword would hide the signals' member of that name.
#include "domainmodel/user/AboutToQuitCatcher.h"

#include <QCoreApplication>

#include <utility>

namespace application::dm {

namespace {

const char* const cAccessTitle = "Zugriffsanfrage";
const char* const cAccessQuestion = "%1 möchte mit dem Support beginnen. Stimmen Sie zu?";

std::string translated(const char* text)
{
    return QCoreApplication::translate("LoggedOnUser", text).toUtf8().toStdString();
}

} // namespace

LoggedOnUser::LoggedOnUser() = default;
LoggedOnUser::~LoggedOnUser() = default;

void LoggedOnUser::onCreationDone()
{
    UserImpl::onCreationDone();
    registerFunction("askForAllowRemoteSupport", &LoggedOnUser::askForAllowRemoteSupportOfCaller,
                     notingCallerGuard(&LoggedOnUser::mSupportCaller));
    registerFunction("askForAllowRemoteHostAccess", &LoggedOnUser::askForAllowRemoteHostAccessOfCaller,
                     notingCallerGuard(&LoggedOnUser::mSupportCaller));
    registerFunction("installRemoteHost", &LoggedOnUser::installRemoteHost, guardOfThisUser());
    registerFunction("obtainRootRights", &LoggedOnUser::obtainRootRights, guardOfThisUser());
    registerFunction("askForConfirmation", &LoggedOnUser::askForConfirmationOfEvent, guardOfThisUser());
    if (isMyself()) {
        initUserName();
        bindLocalInquiries();
        setCallerGuard([this](const std::string& caller) { return isProcessOfOwnCasesSupporter(caller); });
        registerFunction("joinInquiry", &LoggedOnUser::joinInquiryOfCaller, notingCallerGuard(&LoggedOnUser::mJoinCaller));
    }
    registerAboutToQuitCatcherForLogoffOrRestart();
}

// The guarded functions act on this computer or ask its person: only the process of the
// supporter assigned to this computer's running support case may call them.
bool LoggedOnUser::isProcessOfOwnCasesSupporter(const std::string& caller) const
{
    const SmartPtr<LocalComputerInquiry> own = localComputerInquiry();
    const SmartPtr<InquiryRdModelProjection> running =
        own && own->withinActiveInquiry() ? own->currentInquiry() : SmartPtr<InquiryRdModelProjection>();
    const SmartPtr<Supporter> supporter = running ? running->assignedSupporter() : SmartPtr<Supporter>();
    return supporter && !caller.empty() && ::service::middleware::Addr(supporter->getAddr()).location() == caller;
}

LoggedOnUser::CallerGuard LoggedOnUser::notingCallerGuard(std::string LoggedOnUser::*slot)
{
    const hx::AliveCheck alive(mNotingGuardAlive);
    LoggedOnUser* self = this;
    // Admits every caller; it only notes who is calling, because the call runs right after the
    // guard and decides by that caller and its arguments.
    return [alive, self, slot](const std::string& caller) {
        if (alive.isAlive())
            self->*slot = caller;
        return true;
    };
}

// The question comes from the access control of a session, which runs in the session owner's
// process and names its supporter as requester. A session asks its first customer the moment he
// joins, which can be before this computer has taken the case as its own: until then the process
// of the joined case's supporter is admitted, asking for a supporter of its own, and the asker
// waits for the case to judge him.
bool LoggedOnUser::admitsSupportQuestionOfCaller(const UserIdentity& requester)
{
    const std::string caller = std::exchange(mSupportCaller, std::string());
    if (caller.empty() || guardOfThisUser()(caller) || isJoinedCasesSupporterAsking(caller, requester))
        return true;
    hx::FullLog(hx::LogWarning) << "refused a support question from '" << hx::printableText(caller) << "'";
    return false;
}

bool LoggedOnUser::isJoinedCasesSupporterAsking(const std::string& caller, const UserIdentity& requester) const
{
    const SmartPtr<LocalComputerInquiry> own = localComputerInquiry();
    const SmartPtr<Inquiry> joined = own && own->withinActiveInquiry() ? nullptr : inquiryBeingJoined();
    const Inquiry::Owner supporter = joined ? joined->assignedSupporter() : nullptr;
    const std::string home =
        supporter ? ::service::middleware::Addr(supporter->userIdentity()).location() : std::string();
    return !home.empty() && caller == home && caller == ::service::middleware::Addr(requester).location();
}

void LoggedOnUser::askForAllowRemoteSupportOfCaller(const UserIdentity& requester, const Success& success,
                                                    const Failure& failure)
{
    if (!admitsSupportQuestionOfCaller(requester))
        return fail(failure, hx::hx_AccessDenied);
    askForAllowRemoteSupport(requester, success, failure);
}

void LoggedOnUser::askForAllowRemoteHostAccessOfCaller(const UserIdentity& requester, const Success& success,
                                                       const Failure& failure)
{
    if (!admitsSupportQuestionOfCaller(requester))
        return fail(failure, hx::hx_AccessDenied);
    askForAllowRemoteHostAccess(requester, success, failure);
}

// A remote join is the own case's supporter's, as every guarded function. A Rareri-Doza that
// allows remote access is also joined to an access case of its company by the supporter
// assigned to that case, which is how a supporter of the company opens an access session.
void LoggedOnUser::joinInquiryOfCaller(const InquiryIdentity& inquiry, const Success& success, const Failure& failure)
{
    const std::string caller = std::exchange(mJoinCaller, std::string());
    if (guardOfThisUser()(caller))
        return joinInquiry(inquiry, success, failure);
    if (caller.empty() || !allowsRemoteHostAccess()) {
        hx::FullLog(hx::LogWarning) << "refused a join from '" << hx::printableText(caller) << "'";
        return fail(failure, hx::hx_AccessDenied);
    }
    SmartPtr<LoggedOnUser> self(this);
    objectRepository()->createInquiryRdModelProjection(
        inquiry,
        [self, caller, success, failure](const SmartPtr<DomainObject>& found) {
            if (!self->shutdownBegun())
                self->joinAccessCase(caller, ::dynamic_pointer_cast<InquiryRdModelProjection>(found), success, failure);
        },
        [failure](hx::ErrorID error) { fail(failure, error); });
}

bool LoggedOnUser::allowsRemoteHostAccess() const
{
    const SmartPtr<ProductRole> role = objectRepository() ? objectRepository()->findLocal<ProductRole>() : nullptr;
    const SmartPtr<Configuration> settings = configuration();
    return role && quvenal::hasRemoteHostPrivilege(role->privilege()) && settings && settings->getAllowRemoteAccess();
}

void LoggedOnUser::joinAccessCase(const std::string& caller, const SmartPtr<InquiryRdModelProjection>& found,
                                  const Success& success, const Failure& failure)
{
    const SmartPtr<Inquiry> access = found ? found->inquiry() : nullptr;
    const SmartPtr<Configuration> settings = configuration();
    const Inquiry::Owner supporter = access ? access->assignedSupporter() : nullptr;
    const bool byItsSupporter = access && access->reasonOfCreation() == SessionForRemoteHostAccess && supporter &&
                                ::service::middleware::Addr(supporter->userIdentity()).location() == caller;
    const bool ofThisCompany = access && settings && !settings->getPreferedCompanyAccount().empty() &&
                               access->companyNameIdentity().name() == settings->getPreferedCompanyAccount();
    if (!byItsSupporter || !ofThisCompany) {
        hx::FullLog(hx::LogWarning) << "refused a join from '" << hx::printableText(caller)
                                    << "': not the supporter of an access case of this computer's company";
        return fail(failure, hx::hx_AccessDenied);
    }
    onReadModelForJoin(found, false, success, failure);
}

void LoggedOnUser::onShutdownBegin()
{
    UserImpl::onShutdownBegin();
    mQuitCatcher.reset();
}

void LoggedOnUser::initUserName()
{
    if (const auto os = osApi())
        logonName(os->userName());
    alias(configuredUserAlias());
}

void LoggedOnUser::registerAboutToQuitCatcherForLogoffOrRestart()
{
    // Bound to this object: after onShutdownBegin or the destruction it reaches nothing.
    mQuitCatcher.reset(new AboutToQuitCatcher(service::threadAffineCall(this, &LoggedOnUser::markLoggedOff)));
}

void LoggedOnUser::markLoggedOff()
{
    changeSubLifeSignAfterReceivingAboutToQuitSignal(life_sign::LoggedOff);
}

LoggedOnUser::ConfirmationHook LoggedOnUser::currentGeneralConfirmationCallback() const
{
    return mMainViewConfirmationHook ? mMainViewConfirmationHook : mRhTrayConfirmationHook;
}

void LoggedOnUser::askForAllowRemoteSupport(const UserIdentity& requester, const Success& success,
                                            const Failure& failure)
{
    askForConfirmation(requester, translated(cAccessTitle), translated(cAccessQuestion), LOG_SESSION_PRESENT_REQUEST,
                       success, failure);
}

void LoggedOnUser::askForAllowRemoteHostAccess(const UserIdentity& requester, const Success& success,
                                               const Failure& failure)
{
    askForConfirmation(requester, translated(cAccessTitle), translated(cAccessQuestion),
                       LOG_SESSION_RH_ACCESS_REQUEST, success, failure);
}

void LoggedOnUser::askForConfirmationOfEvent(const UserIdentity& requester, const std::string&, const std::string&,
                                             const LogID& event, const Success& success, const Failure& failure)
{
    if (event != LOG_SESSION_PRESENT_REQUEST && event != LOG_SESSION_RH_ACCESS_REQUEST) {
        hx::FullLog(hx::LogWarning) << "a confirmation for log event " << event << " has no question: not asked";
        return forewardUserAnswer(NotAskable, success, failure);
    }
    askForConfirmation(requester, translated(cAccessTitle), translated(cAccessQuestion), event, success, failure);
}

void LoggedOnUser::askForConfirmation(const UserIdentity& requester, const std::string& title,
                                      const std::string& text, const LogID& event, const Success& success,
                                      const Failure& failure)
{
    logEvent(event);
    const ConfirmationHook hook = currentGeneralConfirmationCallback();
    if (!hook)
        return forewardUserAnswer(NotAskable, success, failure);
    SmartPtr<LoggedOnUser> self(this);
    const auto owner = hx::threading::currentThreadInfo();
    // An answer on the owner's thread goes out at once: the client's end answers the open
    // question as its window closes and takes the model down in the same turn, so a posted
    // answer would never leave and the asker would wait for good.
    AnswerCallback answered = [self, owner, success, failure](UserAnswer answer) {
        const auto forward = [self, answer, success, failure] {
            if (!self->shutdownBegun())
                forewardUserAnswer(answer, success, failure);
        };
        if (hx::threading::currentThreadInfo().get() == owner.get())
            forward();
        else
            hx::threading::post2thread(owner, hx::delegate::makeFunctorBox(forward));
    };
    hook(answered, requester, title, text);
}

void LoggedOnUser::installRemoteHost(const ::service::SystemAccount&, const CompanyAccountNameIdentity& company,
                                     const Success& success, const Failure& failure)
{
    hx::FullLog(hx::LogProfile) << "installRemoteHost";
    logEvent(LOG_SESSION_INSTALL_RH_START);
    if (!mAskForAllowInstallHook) {
        fail(failure, hx::sl_WrongState);
        return fail(failure, hx::hx_CanceldSubscription);
    }
    SmartPtr<LoggedOnUser> self(this);
    mAskForAllowInstallHook([self, company, success, failure](UserAnswer answer) {
        self->onAskForInstallAnswer(answer, company, success, failure);
    });
}

void LoggedOnUser::onAskForInstallAnswer(UserAnswer answer, const CompanyAccountNameIdentity& company,
                                         const Success& success, const Failure& failure)
{
    // Only an explicit Yes lets the installation go ahead. Only a "Nein" is the person's: the
    // session logs it as his cancellation, which a question that closed unanswered is not.
    switch (answer) {
    case Yes:
        break;
    case No:
        logEvent(LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTED);
        return fail(failure, hx::hx_UserCanceldAction);
    case TimedOut:
        return fail(failure, hx::sl_TimeOut);
    default:
        return fail(failure, hx::sl_WrongState);
    }
    SmartPtr<LoggedOnUser> self(this);
    // After the answering dialog has returned.
    hx::threading::post2current(hx::delegate::makeFunctorBox(
        [self, company, success, failure] { self->startDownloadAndInstall(company, success, failure); }));
}

void LoggedOnUser::startDownloadAndInstall(const CompanyAccountNameIdentity& company, const Success& success,
                                           const Failure& failure)
{
    // The hook may have gone since the question: the call still ends with one answer.
    const StartDownloadAndInstallRHHook hook = mStartDownloadAndInstallRHHook;
    if (shutdownBegun() || !hook)
        return fail(failure, hx::sl_WrongState);
    hook(company, success, failure);
}

} // namespace application::dm
