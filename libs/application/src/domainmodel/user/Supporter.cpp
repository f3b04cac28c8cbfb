/*
 * Carries a supporter's account session, support-case joins, file tasks and questions, mostly as
 * chains of asynchronous steps. Each chain starts in a public method, hands the caller's callbacks
 * from step to step through threadAffineCall, and ends by answering one of them. Login fills the
 * configuration first and the company account second; isLoggedIn depends only on the latter's
 * identity. Contact data flows one way: setters write to the configuration, and its change event
 * copies the values back into the serialized fields. Without an Authentication object, login and
 * log-off answer sl_WrongState.
 */
#include "domainmodel/user/Supporter.h"

#include "domainmodel/authentication/AccountPrivileges.h"
#include "domainmodel/authentication/Authentication.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/user/FileExistence.h"
#include "domainmodel/user/SupporterConfig.h"
#include "domainmodel/values/RecordVersion.h"
#include "log/FullLog.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "presentation/Message.h"
#include "service/DO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/ThreadAffineCall.h"
#include "service/private/ComputerFactory.h"
#include "service/private/SupporterConfigFactory.h"
#include "threading/Posting.h"

#include <QObject>

#include <algorithm>

namespace application::dm {

using application::service::threadAffineCall;

namespace {

// Delivers the result on a later turn of the current thread, so a caller that fails early does not
// hear its callback inside its own call. An empty callback posts nothing.
void post(const Supporter::Done& done, hx::ErrorID result)
{
    if (done)
        hx::threading::post2current(hx::delegate::makeFunctorBox([done, result] { done(result); }));
}

// The privileges of a login, made the process's singleton in place of an earlier login's; empty
// while the program holds no class for them.
SmartPtr<AccountPrivileges> privilegesOfLogin(service::DO_Repository* objects, const SupporterConfig& config)
{
    // The role travels as decimal text under one grant name: role 1 becomes the pair SupporterRole
    // and "1". The result may be empty and is then passed on empty to the company-account lookup.
    const SmartPtr<AccountPrivileges> privileges = objects->createLocalSingleton<AccountPrivileges>(
        AccountPrivileges::Grants{{"SupporterRole", std::to_string(config.authRole())}}, config.accountName());
    if (privileges)
        objects->localRepository().add(privileges);
    return privileges;
}

// A contact value set before the first login has no configuration to go to.
void logWaitingForLogin(const char* what)
{
    hx::FullLog(hx::LogInfo) << "the supporter's " << what << " is not set: no login yet";
}

// The text is translated when the question is put, not at start-up, and leaves as UTF-8, so
// umlauts survive the step into std::string. Placeholders such as %0 or %1 stay in it for the hook
// to fill.
std::string supporterText(const char* text)
{
    return QObject::tr(text).toUtf8().toStdString();
}

// Empty text is tested first because front() on an empty string is undefined. Relative paths fail
// too, since their meaning would depend on the working directory.
bool isAbsolute(const std::string& path)
{
    return !path.empty() && path.front() == '/';
}

// A download's file arrives under the last part of its path on the other computer (whose
// separators may be either), so that part must be a plain name: one that cannot name the
// folder itself or its parent.
bool endsInPlainName(const std::string& remotePath)
{
    // Trailing separators are skipped, so "docs/../" is judged by its last real part, "..", and
    // not by an empty name after the final slash.
    const std::size_t end = remotePath.find_last_not_of("/\\");
    // An empty path or one made only of separators has no last part at all and is refused.
    if (end == std::string::npos)
        return false;
    const std::size_t separator = remotePath.find_last_of("/\\", end);
    // For "a/b.txt" the end is 6 and the separator is 1, so the name begins at 2 and has 6 + 1 - 2
    // = 5 characters: "b.txt". Without a separator the whole text up to the end is the name.
    const std::size_t begin = separator == std::string::npos ? 0 : separator + 1;
    const std::string name = remotePath.substr(begin, end + 1 - begin);
    return name != "." && name != "..";
}

} // namespace

// Life cycle ----------------------------------------------------------------------------------

void Supporter::onCreationDone()
{
    // The base class finishes its own creation first. The functions below are registered before
    // the early return, so mirrors have them too; the authentication, the logon name and the
    // connection watch belong to the owning process alone.
    UserImpl::onCreationDone();
    registerFunction("askForJoinRemoteAccess", &Supporter::askForJoinRemoteAccess);
    registerFunction("askForAllowRemoteSupport", &Supporter::askForAllowRemoteSupport);
    // A supporter's file tasks read and write its files: only guarded callers reach them.
    const CallerGuard guarded = guardOfThisUser();
    registerFunction("downloadFrom", &User::downloadFrom, guarded);
    registerFunction("downloadToDirectory", &User::downloadToDirectory, guarded);
    registerFunction("uploadTo", &User::uploadTo, guarded);
    registerFunction("uploadToDirectory", &User::uploadToDirectory, guarded);
    if (!isMyself() || !objectRepository())
        return;
    mAuthentication = objectRepository()->instance<Authentication>();
    if (const auto os = osApi())
        logonName(os->userName());
    // Subscribing comes before the direct call below. A connection that already stands may raise
    // no further event, so the state is also checked once by hand.
    objectRepository()->changedConnectionEvent().connect(this, &Supporter::onNetworkConnectionChanged,
                                                         hx::threading::currentThreadInfo());
    onNetworkConnectionChanged();
}

void Supporter::onNetworkConnectionChanged()
{
    // Once the record is ensured, later connection changes end here. Until then each change to a
    // connected state starts another attempt.
    if (mComputerRecordEnsured || !objectRepository() || !objectRepository()->isConnectedToServer())
        return;
    const auto factory = objectRepository()->instance<service::ComputerFactory>();
    if (!factory)
        return;
    // A failure is not reported: the next connection change tries again.
    factory->createOrFindComputer(threadAffineCall(this, &Supporter::onComputerRecord), [](hx::ErrorID) {});
}

void Supporter::onComputerRecord(const SmartPtr<DomainObject>& computer)
{
    // An empty answer leaves the flag unset, so the next connection change tries again.
    if (computer)
        mComputerRecordEnsured = true;
}

void Supporter::onShutdownBegin()
{
    // The configuration is handed out by supporterConfig() and may outlive this object's shutdown,
    // so its event must stop reaching this object before the base class shuts down.
    if (mSupporterConfig)
        mSupporterConfig->getChangeEvent().disconnect(this);
    UserImpl::onShutdownBegin();
}

SmartPtr<Supporter> Supporter::self()
{
    return SmartPtr<Supporter>(this);
}

// Record --------------------------------------------------------------------------------------

void Supporter::serialize(sl::Message& message) const
{
    // The order of the writes is the record format and must match the reads in deserialize. A new
    // field goes to the end, with its own version test on the reading side.
    sl::Message::WriteComplexType complex(message, "Supporter");
    UserImpl::serialize(message);
    message.WriteString(mCompanyAccountIdentity);
    message.WriteString(mCompanyAccountNameIdentity);
    message.WriteString(mEmail);
    message.WriteString(mPhone);
    message.WriteString(mAccountName);
    mLogonTime.serialize(message);
    message.WriteSignedInt(mSupporterRole);
}

void Supporter::deserialize(sl::Message& message, const melko::VersionInfo& version)
{
    // Read into copies, so that a record that breaks off leaves the supporter's own fields.
    std::string account = mCompanyAccountIdentity, accountName = mCompanyAccountNameIdentity;
    std::string email = mEmail, phone = mPhone, logonAccount = mAccountName;
    DateTime logon = mLogonTime;
    int32_t role = mSupporterRole;
    try {
        sl::Message::ReadComplexType complex(message);
        UserImpl::deserialize(message, version);
        message.ReadString(account);
        message.ReadString(accountName);
        message.ReadString(email);
        message.ReadString(phone);
        // Fields that came with later versions are read only from records that hold them. A 1.3
        // record yields the account name and the logon time, while the role keeps its present
        // value, which is 1 on a new object.
        if (versionReaches(version, "1.1"))
            message.ReadString(logonAccount);
        if (versionReaches(version, "1.3"))
            logon.deserialize(message);
        if (versionReaches(version, "1.4"))
            message.ReadSignedInt(role);
    } catch (const std::exception& error) {
        // The error ends here: the caller is not told, and the own fields keep their former values
        // because none of the copies has been assigned yet.
        hx::FullLog(hx::LogWarning) << "supporter record of " << getIdentity() << " not read: " << error.what();
        return;
    }
    // Reached only after a complete read. The members are assigned directly, not through the
    // setters, so taking over a record does not call notifyChange for each field.
    mCompanyAccountIdentity = CompanyAccountIdentity(account);
    mCompanyAccountNameIdentity = CompanyAccountNameIdentity(accountName);
    mEmail = email;
    mPhone = phone;
    mAccountName = logonAccount;
    mLogonTime = logon;
    mSupporterRole = role;
}

// Identity ------------------------------------------------------------------------------------

bool Supporter::isSameUser(const SmartPtr<User>& other) const
{
    // The display name is compared only after the base comparison holds, so other is dereferenced
    // only then. Two users that the base class takes for the same still differ here if their
    // display names do.
    return UserImpl::isSameUser(other) && other->displayName() == displayName();
}

std::string Supporter::logonPath() const
{
    // A computer UUID of "u1" and the logon name "anna" give "u1/anna". Login passes this path to
    // the configuration factory, so changing its form changes what the factory is asked for.
    return computerUUID() + "/" + logonName();
}

// Setters ---------------------------------------------------------------------------------------

void Supporter::companyAccountIdentity(const CompanyAccountIdentity& identity)
{
    // An equal value announces nothing, so the steps that clear the identity repeatedly, such as a
    // failed account lookup followed by a log-off, cause one notification at most.
    if (mCompanyAccountIdentity == identity)
        return;
    mCompanyAccountIdentity = identity;
    notifyChange();
}

void Supporter::companyAccountNameIdentity(const CompanyAccountNameIdentity& identity)
{
    if (mCompanyAccountNameIdentity == identity)
        return;
    mCompanyAccountNameIdentity = identity;
    notifyChange();
}

void Supporter::logonTime(const DateTime& time)
{
    if (mLogonTime == time)
        return;
    mLogonTime = time;
    notifyChange();
}

void Supporter::email(const std::string& text)
{
    // The field mEmail is not touched here. It follows when the configuration announces its change
    // and onSupporterConfigChanged reads the value back; phone and alias work the same way.
    if (!mSupporterConfig)
        return logWaitingForLogin("e-mail address");
    mSupporterConfig->email(text);
}

void Supporter::phone(const std::string& text)
{
    if (!mSupporterConfig)
        return logWaitingForLogin("phone number");
    mSupporterConfig->phone(text);
}

void Supporter::alias(const std::string& text)
{
    if (!mSupporterConfig)
        return logWaitingForLogin("alias");
    mSupporterConfig->name(text);
}

// Runs on each change event of the configuration and once directly from onLoginResult, which needs
// the first values without waiting for an event.
void Supporter::onSupporterConfigChanged()
{
    if (!mSupporterConfig)
        return;
    const std::string email = mSupporterConfig->email(), phone = mSupporterConfig->phone();
    const int32_t role = mSupporterConfig->authRole();
    // The comparison must precede the assignments below, or it would always find equal values. The
    // name is not part of it, because it goes through the base class's own setter.
    const bool changed = email != mEmail || phone != mPhone || role != mSupporterRole;
    mEmail = email;
    mPhone = phone;
    mSupporterRole = role;
    // The base setter is named explicitly. The override in this class would hand the name back to
    // the configuration it has just come from.
    UserImpl::alias(mSupporterConfig->name());
    if (changed)
        notifyChange();
}

// Login and log-off -----------------------------------------------------------------------------

void Supporter::loginAsTeamAdmin(const std::string& accountName, const std::string& password, const Done& done)
{
    if (!mAuthentication)
        return post(done, hx::sl_WrongState);
    const auto result = threadAffineCall(this, &Supporter::onLoginResult);
    // The answer may not arrive on this object's thread, so it goes through the thread-affine
    // call. The caller's callback travels along in the lambda; no member holds it, nor the
    // password.
    mAuthentication->login_wAccount(accountName, password, [result, done](hx::ErrorID code) { result(code, done); });
}

void Supporter::onLoginResult(hx::ErrorID result, Done done)
{
    // A failed login leaves everything as it was, including the configuration and company account
    // of an earlier login.
    if (result != hx::NoError)
        return done(result);
    logonTime(mAuthentication->lastLogon());
    // On a repeated login the former configuration must stop triggering updates before the pointer
    // to it is replaced; afterwards its event could no longer be reached from here.
    if (mSupporterConfig)
        mSupporterConfig->getChangeEvent().disconnect(this);
    mSupporterConfig = service::SupporterConfigFactory::create(objectRepository())
                           ->createSupporterConfig(mAuthentication->supporterConfig(), logonPath());
    mSupporterConfig->getChangeEvent().connect(this, &Supporter::onSupporterConfigChanged,
                                               hx::threading::currentThreadInfo());
    // The connection above reports later changes only, so the values the configuration already
    // holds are taken over by hand.
    onSupporterConfigChanged();
    mAccountName = mSupporterConfig->accountName();

    const auto found = threadAffineCall(this, &Supporter::onCompanyAccountFound);
    const auto error = threadAffineCall(this, &Supporter::onCompanyAccountError);
    const auto onFound = service::DO_Repository::typed(boost::function<void(const SmartPtr<CompanyAccount>&)>(
        [found, done](const SmartPtr<CompanyAccount>& account) { found(account, done); }));
    const auto onError = [error, done](hx::ErrorID code) { error(code, done); };
    // The privileges are made from the new configuration and must exist before the account lookup,
    // since both variants below take them.
    const SmartPtr<AccountPrivileges> privileges = privilegesOfLogin(objectRepository(), *mSupporterConfig);
    // Both variants answer through the same two callbacks. They differ in their input: only the
    // team administrator's also receives the company properties.
    if (mSupporterConfig->isLocalAdmin())
        objectRepository()->createOrFindCompanyAccountForLocalAdmin(privileges, mAuthentication->companyIdentity(),
                                                                    onFound, onError);
    else
        objectRepository()->createOrFindCompanyAccountForTeamAdmin(privileges, mAuthentication->companyProperties(),
                                                                   mAuthentication->companyIdentity(), onFound,
                                                                   onError);
}

void Supporter::onCompanyAccountFound(const SmartPtr<CompanyAccount>& account, Done done)
{
    // A lookup that succeeds without an account is treated as a failure, so the caller hears
    // hx_DoesNotExists and the identity is cleared.
    if (!account)
        return onCompanyAccountError(hx::hx_DoesNotExists, done);
    // The supporter is entered in the account before its own identity is set. When done hears
    // NoError, both sides are up to date.
    account->addAvailableSupporter(self());
    companyAccountIdentity(CompanyAccountIdentity(account->getIdentity()));
    companyAccountNameIdentity(account->companyAccountNameIdentity());
    done(hx::NoError);
}

void Supporter::onCompanyAccountError(hx::ErrorID error, Done done)
{
    // Clearing the identity makes isLoggedIn false although the credentials were accepted. The
    // configuration taken over in onLoginResult stays in place.
    companyAccountIdentity(CompanyAccountIdentity());
    done(error);
}

void Supporter::logoff(const Done& done)
{
    if (!mAuthentication)
        return post(done, hx::sl_WrongState);
    const auto found = threadAffineCall(this, &Supporter::onAccountForLogoff);
    const auto missing = threadAffineCall(this, &Supporter::onNoAccountForLogoff);
    service::ServerDO_Repository* records = objectRepository()->serverObjects();
    // Being offline does not stop the log-off: this goes the same way as a failed lookup, which
    // skips the account's list and still logs off the authentication.
    if (!records)
        return missing(hx::sl_NotConnectedToServer, done);
    records->find(
        mCompanyAccountIdentity, [found, done](const SmartPtr<DomainObject>& account) { found(account, done); },
        [missing, done](hx::ErrorID error) { missing(error, done); });
}

void Supporter::onAccountForLogoff(const SmartPtr<DomainObject>& object, Done done)
{
    // An object of another type, or none, gives a null pointer here; the removal is then skipped
    // and the log-off continues.
    if (auto* account = dynamic_cast<CompanyAccount*>(object.get()))
        account->removedAvailableSupporter(self());
    companyAccountIdentity(CompanyAccountIdentity());
    mAuthentication->logoff(done);
}

// The lookup's error is dropped on purpose of the flow: done hears only what the authentication's
// log-off reports, not that the account was missing.
void Supporter::onNoAccountForLogoff(hx::ErrorID, Done done)
{
    companyAccountIdentity(CompanyAccountIdentity());
    mAuthentication->logoff(done);
}

// Support cases --------------------------------------------------------------------------------

void Supporter::joinInquiry(const InquiryIdentity& inquiry, const Success& success, const Failure& failure)
{
    findCase(inquiry, true, success, failure);
}

void Supporter::leaveInquiry(const InquiryIdentity& inquiry, const Success& success, const Failure& failure)
{
    findCase(inquiry, false, success, failure);
}

// Joining and leaving share this lookup and differ only in the flag, which is carried to
// onCaseFound. Without a repository the failure is posted, so it arrives after this call has
// returned.
void Supporter::findCase(const InquiryIdentity& inquiry, bool attend, const Success& success, const Failure& failure)
{
    if (!objectRepository())
        return postFailure(failure, hx::melko_NotImplemented);
    const auto found = threadAffineCall(this, &Supporter::onCaseFound);
    objectRepository()->createInquiryRdModelProjection(
        inquiry,
        [found, attend, success, failure](const SmartPtr<DomainObject>& theCase) {
            // A projection of an unexpected type becomes an empty pointer in the cast and is
            // reported by onCaseFound as a case that does not exist.
            found(::dynamic_pointer_cast<InquiryRdModelProjection>(theCase), attend, success, failure);
        },
        [failure](hx::ErrorID error) { fail(failure, error); });
}

void Supporter::onCaseFound(SmartPtr<InquiryRdModelProjection> found, bool attend, Success success, Failure failure)
{
    // Either the projection or the case behind it may be missing; both end in the same failure.
    const SmartPtr<Inquiry> inquiry = found ? found->inquiry() : SmartPtr<Inquiry>();
    if (!inquiry)
        return fail(failure, hx::hx_DoesNotExists);
    const auto done = [success] { notifySuccess(success); };
    const auto failed = [failure](hx::ErrorID error) { fail(failure, error); };
    if (attend)
        inquiry->attendVeryFirstTime(SmartPtr<User>(this), done, failed);
    else
        inquiry->leaveByClientItself(SmartPtr<User>(this), done, failed);
}

// File tasks ------------------------------------------------------------------------------------

void Supporter::downloadFrom(const UserIdentity& from, const SessionIdentity& session, const Paths& paths,
                             const Success& success, const Failure& failure)
{
    downloadToDirectory(from, session, paths, std::string(), false, success, failure);
}

void Supporter::downloadToDirectory(const UserIdentity& from, const SessionIdentity& session, const Paths& paths,
                                    const std::string& folder, bool flag, const Success& success,
                                    const Failure& failure)
{
    const auto tasks = objectRepository() ? objectRepository()->instance<TaskList>() : nullptr;
    if (!tasks)
        return postFailure(failure, hx::melko_NotImplemented);
    // An empty folder stands for no choice and is passed on empty. As folderInTransferFolder also
    // answers a refusal with empty text, the next test needs both values: folder "" passes, while
    // a given folder with an empty target is refused.
    const std::string target = folder.empty() ? folder : folderInTransferFolder(folder);
    if (!folder.empty() && target.empty()) {
        hx::FullLog(hx::LogWarning) << "a download into a folder outside the file-transfer folder is refused";
        return postFailure(failure, hx::hx_AccessDenied);
    }
    // One unsuitable path refuses the whole download, so no task starts with part of the list. An
    // empty list passes this test.
    if (!std::all_of(paths.begin(), paths.end(), endsInPlainName)) {
        hx::FullLog(hx::LogWarning) << "a download of a path without a plain file name is refused";
        return postFailure(failure, hx::hx_AccessDenied);
    }
    tasks->createAndStartFileDownload(from, session, paths, target, flag, success, failure);
}

void Supporter::uploadTo(const UserIdentity& to, const SessionIdentity& session, const Paths& paths,
                         const Success& success, const Failure& failure)
{
    uploadToDirectory(to, session, paths, std::string(), false, success, failure);
}

void Supporter::uploadToDirectory(const UserIdentity& to, const SessionIdentity& session, const Paths& paths,
                                  const std::string& folder, bool flag, const Success& success,
                                  const Failure& failure)
{
    const auto tasks = objectRepository() ? objectRepository()->instance<TaskList>() : nullptr;
    if (!tasks)
        return postFailure(failure, hx::melko_NotImplemented);
    tasks->createAndStartFileUpload(to, session, paths, folder, flag, success, failure);
}

// The links are resolved before the check, so a link inside the transfer folder that points
// elsewhere leads out of it; the task gets the resolved folder, the one that was checked.
std::string Supporter::folderInTransferFolder(const std::string& folder) const
{
    // If the configured folder is empty or relative, there is nothing to measure against and every
    // chosen folder is refused.
    const std::string base = configuredFileTransferTarget();
    if (!isAbsolute(base) || !isAbsolute(folder) || !FileExistence::staysInside(folder, base))
        return std::string();
    return FileExistence::resolved(folder);
}

// Questions -------------------------------------------------------------------------------------

void Supporter::askForJoinRemoteAccess(const InquiryIdentity& inquiry, const UserIdentity& asking,
                                       const Success& success, const Failure& failure)
{
    // Without a hook the denial runs through the same answer handler, inside this call, and the
    // caller hears sl_WrongState.
    if (!mConfirmationHook)
        return onJoinAnswer(NotAskable, inquiry, success, failure);
    const auto answer = threadAffineCall(this, &Supporter::onJoinAnswer);
    // The hook may answer from any thread and long after this call, so the lambda keeps copies of
    // the case identity and both callbacks.
    mConfirmationHook([answer, inquiry, success, failure](UserAnswer given) { answer(given, inquiry, success, failure); },
                      asking, supporterText("Ein Kollege benötigt Ihre Expertise"),
                      supporterText("Kollege %0 möchte Sie zu seiner Fernwartung hinzuholen."));
}

void Supporter::onJoinAnswer(UserAnswer answer, InquiryIdentity inquiry, Success success, Failure failure)
{
    switch (answer) {
    case Yes: {
        // Through the own remote function, so the join runs on a later turn like a remote one.
        const auto joinDone = threadAffineCall(this, &Supporter::onOwnJoinDone);
        // A successful join passes through onOwnJoinDone first, while a failed one goes straight
        // to the caller's failure callback.
        const boost::function<void()> joined = [joinDone, inquiry, success] { joinDone(inquiry, success); };
        invoke("joinInquiry", &User::joinInquiry, inquiry, joined, failure);
        return;
    }
    case No:
        return fail(failure, hx::hx_UserCanceldAction);
    case TimedOut:
        return fail(failure, hx::sl_TimeOut);
    case NoMoreSessions:
        return fail(failure, hx::sl_NoMoreSessionsSupported);
    default: // not askable or no known answer: denied, and the caller hears it
        return fail(failure, hx::sl_WrongState);
    }
}

void Supporter::onOwnJoinDone(InquiryIdentity inquiry, Success success)
{
    // The user interface learns of the joined case before the caller hears success. A join that
    // fails does not reach this point.
    if (mInquiryJoinedHook)
        mInquiryJoinedHook(inquiry);
    notifySuccess(success);
}

void Supporter::askForAllowRemoteSupport(const UserIdentity& asking, const Success& success, const Failure& failure)
{
    // The request is logged before the hook is looked at, so one that nobody can be asked about
    // leaves its event too.
    logEvent(LOG_SESSION_PRESENT_REQUEST);
    if (!mConfirmationHook)
        return forewardUserAnswer(NotAskable, success, failure);
    const auto answer = threadAffineCall(this, &Supporter::onAllowAnswer);
    mConfirmationHook([answer, success, failure](UserAnswer given) { answer(given, success, failure); }, asking,
                      supporterText("Zugriffsanfrage"), supporterText("%1 möchte mit dem Support beginnen. Stimmen Sie zu?"));
}

void Supporter::onAllowAnswer(UserAnswer answer, Success success, Failure failure)
{
    forewardUserAnswer(answer, success, failure);
}

} // namespace application::dm
