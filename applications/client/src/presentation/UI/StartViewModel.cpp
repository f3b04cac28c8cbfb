/*
 * Turns an edited session number or company ID into a cleaned identity, starts look-ups for it and
 * keeps the objects they return. Control runs from a setter through updateViewModel() to the
 * look-ups, then back through the answer methods, which compare the searched identity with the
 * held one before an on... handler stores the result. A held object is exchanged together with its
 * subscription, so its later changes reach notifyChange() too. The setters must store the new
 * identity before they start the look-ups, because both the search and the staleness check read
 * it.
 */
#include "presentation/UI/StartViewModel.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/SessionIdDeEncoderPolicy.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"
#include "threading/Threads.h"
#include "tools/Identifiers.h"

using application::dm::CompanyAccount;
using application::dm::CompanyAccountNameIdentity;
using application::dm::Inquiry;
using application::dm::SessionNameIdentity;

namespace {

// Forwards to the repository and holds only a reference to it, so the repository must outlive this
// object.
class StartViewRepositoryLookups : public StartViewLookups {
public:
    explicit StartViewRepositoryLookups(application::service::DO_Repository& repository) : mRepository(repository) {}

    void findInquiry(const SessionNameIdentity& name, const Found<Inquiry>& success, const Failure& failure) override
    {
        mRepository.findInquiryBySessionNameIdentity(name, success, failure);
    }
    void findCompanyOfInquiryOwner(const SessionNameIdentity& name, const Found<CompanyAccount>& success,
                                   const Failure& failure) override
    {
        mRepository.findCompanyAccountOfInquiryOwnerBySessionNameIdentity(name, success, failure);
    }
    void findCompanyAccount(const CompanyAccountNameIdentity& name, const Found<CompanyAccount>& success,
                            const Failure& failure) override
    {
        mRepository.findCompanyAccountFromCompanyAccountNameIdentity(
            name, application::service::DO_Repository::typed(success), failure);
    }
    void createInquiryByClient(const CompanyAccountNameIdentity& company,
                               const SmartPtr<application::dm::LoggedOnUser>& user,
                               const StartViewSupportRequest& request, const Found<Inquiry>& success,
                               const Failure& failure) override
    {
        // The five request fields are all std::string, so a swapped pair would still compile; the
        // order here is company, name, phone, text, title.
        mRepository.createInquiryByClient(company, user, request.company, request.name, request.phone, request.text,
                                          request.title, application::service::DO_Repository::typed(success),
                                          failure);
    }

private:
    application::service::DO_Repository& mRepository;
};

// A call of the model's member on the model's thread, dropped once the model is gone.
template <class... A>
boost::function<void(A...)> startViewModelCall(StartViewModel* model, void (StartViewModel::*member)(A...))
{
    // The target thread is the one that builds this call, not the one that later fires it.
    // updateViewModel() must therefore run on the model's thread, or the answers would be
    // delivered elsewhere.
    hx::delegate::signal<void(A...)> call;
    call.connect(model, member, hx::threading::currentThreadInfo());
    return call;
}

// An identity names a record of its own type only: a typed or stored text with a type part of
// its own ("Inquiry~…") would otherwise address another kind of record.
bool startViewIsPlainName(const std::string& text)
{
    // An empty text counts as plain, so callers test for emptiness themselves.
    return text.find('~') == std::string::npos;
}

} // namespace

StartViewModel::StartViewModel(application::service::DO_Repository& repository,
                               std::unique_ptr<StartViewLookups> lookups)
    : mRepository(repository), mLookups(std::move(lookups))
{
    // The repository reference is kept even when look-ups are passed in, since onInquiryNotFound()
    // asks it for the connection state.
    if (!mLookups)
        mLookups.reset(new StartViewRepositoryLookups(repository));
}

StartViewModel::~StartViewModel()
{
    // Runs while the members still exist, so no callback can reach a half-destroyed model.
    disconnect_all();
}

void StartViewModel::setSessionName(const std::string& text)
{
    std::string entry = text;
    // The result is ignored on purpose of the flow below: a text that is no session number yet is
    // still held and searched, and onInquiryNotFound() sorts out the badly formed ones.
    tools::isSessionID(&entry);
    if (!startViewIsPlainName(entry))
        entry.clear();
    // Only empty on empty stops here. Clearing a held number goes on, so that its case and company
    // are released.
    if (entry.empty() && mSessionName.empty())
        return;
    const SessionNameIdentity typed(entry);
    // The case and company found for another number must not be joined under this one while its
    // own look-ups are under way.
    if (typed != mSessionName) {
        exchangeAndSubscribeDO(SmartPtr<Inquiry>(), &mInquiry, this, &StartViewModel::notifyChange);
        exchangeAndSubscribeDO(SmartPtr<CompanyAccount>(), &mContactedCompany, this, &StartViewModel::notifyChange);
    }
    // Example: "123" is held and "1234" is typed. The case of "123" is released, "1234" is stored
    // and searched, and a late answer for "123" no longer matches.
    mSessionName = typed;
    updateViewModel();
    notifyChange();
}

void StartViewModel::setCompanyName(const std::string& text)
{
    std::string entry = text;
    // Stricter than the session number: a text from which no company ID can be extracted is
    // emptied, not searched as typed.
    const bool isCompanyId = tools::extractRawCompanyID(&entry) && startViewIsPlainName(entry);
    if (!isCompanyId)
        entry.clear();
    // Another text that is no company ID changes nothing while none is held.
    if (entry.empty() && mCompanyName.empty())
        return;
    const CompanyAccountNameIdentity typed(entry);
    // The company found for another ID must not take the request under this one while its own
    // look-up is under way.
    if (typed != mCompanyName)
        exchangeAndSubscribeDO(SmartPtr<CompanyAccount>(), &mRequestedCompany, this, &StartViewModel::notifyChange);
    mCompanyName = typed;
    updateViewModel();
    notifyChange();
}

void StartViewModel::updateViewModel()
{
    // Resets the outcome, but not the held objects; an unchanged identity keeps showing its case
    // or company until the new answer replaces it.
    setLookupState(NothingKnown);
    mContactedCompanyNotFound = false;
    // Each answer names what was searched: one that arrives after a newer edit is dropped, so
    // that a slow answer for an earlier number never shows as the case of the current one.
    const SessionNameIdentity session = mSessionName;
    // The identities are copied because the lambdas outlive this call; reading the members when an
    // answer arrives would make every answer look current.
    const CompanyAccountNameIdentity company = mCompanyName;
    const auto inquiryFound = startViewModelCall(this, &StartViewModel::answerInquiryFound);
    const auto inquiryNotFound = startViewModelCall(this, &StartViewModel::onInquiryNotFound);
    mLookups->findInquiry(
        session, [inquiryFound, session](const SmartPtr<Inquiry>& found) { inquiryFound(session, found); },
        [inquiryNotFound, session](hx::ErrorID error) { inquiryNotFound(error, session); });
    const auto ownerFound = startViewModelCall(this, &StartViewModel::answerCompanyOfInquiry);
    mLookups->findCompanyOfInquiryOwner(
        session,
        [ownerFound, session](const SmartPtr<CompanyAccount>& found) { ownerFound(session, found, hx::NoError); },
        [ownerFound, session](hx::ErrorID error) { ownerFound(session, SmartPtr<CompanyAccount>(), error); });
    const auto companyFound = startViewModelCall(this, &StartViewModel::answerCompanyAccount);
    mLookups->findCompanyAccount(
        company,
        [companyFound, company](const SmartPtr<CompanyAccount>& found) { companyFound(company, found, hx::NoError); },
        [companyFound, company](hx::ErrorID error) { companyFound(company, SmartPtr<CompanyAccount>(), error); });
}

void StartViewModel::createInquiryByClient(const SmartPtr<application::dm::LoggedOnUser>& user,
                                           const StartViewSupportRequest& request,
                                           const StartViewLookups::Found<Inquiry>& success,
                                           const StartViewLookups::Failure& failure)
{
    // Sends the held ID, not the account that was found, so callers can ask hasRequestedCompany()
    // first. The callbacks are passed on directly and, unlike the look-up answers, are not bound
    // to the model's lifetime.
    mLookups->createInquiryByClient(mCompanyName, user, request, success, failure);
}

bool StartViewModel::hasOpenInquiry() const
{
    // The null test must come first, as no case is held before a look-up succeeds or after one
    // fails.
    return mInquiry && mInquiry->isOpen() && mInquiry->isInSync();
}

bool StartViewModel::sessionIdHasValidFormat(const SessionNameIdentity& identity)
{
    return application::dm::SessionIdDeEncoderPolicy::hasValidFormat(identity.name());
}

void StartViewModel::answerInquiryFound(const SessionNameIdentity& searched, const SmartPtr<Inquiry>& inquiry)
{
    // Compares identities, not requests: after typing A, B and A again, an answer to the first
    // search for A is still accepted.
    if (searched == mSessionName)
        onInquiryFound(inquiry);
}

// Success and failure share this method so that the staleness check stands in one place;
// hx::NoError marks success, and a failure carries a null company.
void StartViewModel::answerCompanyOfInquiry(const SessionNameIdentity& searched,
                                            const SmartPtr<CompanyAccount>& company, hx::ErrorID error)
{
    if (searched != mSessionName)
        return;
    if (error != hx::NoError)
        onCompanyOfInquiryNotFound(error);
    else
        onCompanyOfInquiryFound(company);
}

void StartViewModel::answerCompanyAccount(const CompanyAccountNameIdentity& searched,
                                          const SmartPtr<CompanyAccount>& company, hx::ErrorID error)
{
    if (searched != mCompanyName)
        return;
    if (error != hx::NoError)
        onCompanyAccountNotFound(error);
    else
        onCompanyAccountFound(company);
}

void StartViewModel::onInquiryFound(const SmartPtr<Inquiry>& inquiry)
{
    exchangeAndSubscribeDO(inquiry, &mInquiry, this, &StartViewModel::notifyChange);
    setLookupState(InquiryFound);
}

void StartViewModel::onInquiryNotFound(hx::ErrorID error, const SessionNameIdentity& identity)
{
    // Checks staleness itself because the failure callback is connected straight to this method.
    if (identity != mSessionName)
        return;
    exchangeAndSubscribeDO(SmartPtr<Inquiry>(), &mInquiry, this, &StartViewModel::notifyChange);
    // A failed search proves a number unknown only if it is well formed and the server was
    // reachable. A half-typed number or a lost connection stays NothingKnown instead of being
    // reported as wrong.
    if (!sessionIdHasValidFormat(identity) || !mRepository.isConnectedToServer()) {
        setLookupState(NothingKnown);
        return;
    }
    hx::FullLog(hx::LogError).site("applications/client/src/presentation/UI/StartView", __LINE__)
        << "Invalid SessionID, due to " << error;
    setLookupState(InquiryNotFound);
}

void StartViewModel::onCompanyOfInquiryFound(const SmartPtr<CompanyAccount>& company)
{
    hx::FullLog(hx::LogProfile) << "start view: the company of the support case is known";
    exchangeAndSubscribeDO(company, &mContactedCompany, this, &StartViewModel::notifyChange);
}

void StartViewModel::onCompanyOfInquiryNotFound(hx::ErrorID)
{
    exchangeAndSubscribeDO(SmartPtr<CompanyAccount>(), &mContactedCompany, this, &StartViewModel::notifyChange);
    // Separates a failed search from one still under way, as the company is null in both cases.
    // The flag announces nothing by itself, hence the explicit notifyChange().
    mContactedCompanyNotFound = true;
    notifyChange();
}

void StartViewModel::onCompanyAccountFound(const SmartPtr<CompanyAccount>& company)
{
    exchangeAndSubscribeDO(company, &mRequestedCompany, this, &StartViewModel::notifyChange);
}

void StartViewModel::onCompanyAccountNotFound(hx::ErrorID)
{
    // No failure flag is kept here: hasRequestedCompany() is false both while the search runs and
    // after it failed.
    exchangeAndSubscribeDO(SmartPtr<CompanyAccount>(), &mRequestedCompany, this, &StartViewModel::notifyChange);
}

void StartViewModel::setLookupState(LookupState state)
{
    // An unchanged state is not announced, so callers that change something else must notify
    // themselves.
    if (state == mLookupState)
        return;
    mLookupState = state;
    notifyChange();
}
