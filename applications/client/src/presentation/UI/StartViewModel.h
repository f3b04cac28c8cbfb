#pragma once
// What the customer typed on the start screen and what the server knows of it: the session
// number with its support case and the company that owns the case, and the company ID with its
// company account. Every edit restarts the three look-ups, which answer later on the model's
// thread and may arrive in any order; every change is announced (deferred and merged), and the
// start view re-reads the whole model then. Main thread only; answers that arrive after the
// model is gone are dropped.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "domainmodel/DO_Binder.h"
#include "domainmodel/authentication/CompanyAccountNameIdentity.h"
#include "domainmodel/values/TypedIdentities.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <memory>
#include <string>

namespace application::dm {
class CompanyAccount;
class Inquiry;
class LoggedOnUser;
} // namespace application::dm
namespace application::service {
class DO_Repository;
}

// What a customer files with a support request: the sender's company, name and telephone
// number, the free text and the case's title.
struct StartViewSupportRequest {
    std::string company;
    std::string name;
    std::string phone;
    std::string text;
    std::string title;
};

// The three look-ups of the start screen and the creation of a support request; the
// repository's composite finds and its factory in the running program. Each answers through
// exactly one of its callbacks, later.
class StartViewLookups {
public:
    template <class T> using Found = boost::function<void(const SmartPtr<T>&)>;
    using Failure = boost::function<void(hx::ErrorID)>;

    virtual ~StartViewLookups() = default;
    virtual void findInquiry(const application::dm::SessionNameIdentity& name,
                             const Found<application::dm::Inquiry>& success, const Failure& failure) = 0;
    virtual void findCompanyOfInquiryOwner(const application::dm::SessionNameIdentity& name,
                                           const Found<application::dm::CompanyAccount>& success,
                                           const Failure& failure) = 0;
    virtual void findCompanyAccount(const application::dm::CompanyAccountNameIdentity& name,
                                    const Found<application::dm::CompanyAccount>& success,
                                    const Failure& failure) = 0;
    virtual void createInquiryByClient(const application::dm::CompanyAccountNameIdentity& company,
                                       const SmartPtr<application::dm::LoggedOnUser>& user,
                                       const StartViewSupportRequest& request,
                                       const Found<application::dm::Inquiry>& success, const Failure& failure) = 0;
};

class StartViewModel : public hx::delegate::Observable,
                       public hx::delegate::CallBack,
                       public application::dm::DO_Binder {
public:
    // The outcome of the last look-up of the session number.
    enum LookupState : int32_t { NothingKnown = 0, InquiryFound = 1, InquiryNotFound = 2 };

    // Looks up through the repository's finds, or through the given look-ups when set.
    explicit StartViewModel(application::service::DO_Repository& repository,
                            std::unique_ptr<StartViewLookups> lookups = nullptr);
    ~StartViewModel() override;

    void notifyChange() override { hx::delegate::Observable::notifyChange(); }

    void setSessionName(const std::string& text);
    void setCompanyName(const std::string& text);
    void updateViewModel();
    // Files the request with the company of the typed company ID.
    void createInquiryByClient(const SmartPtr<application::dm::LoggedOnUser>& user,
                               const StartViewSupportRequest& request,
                               const StartViewLookups::Found<application::dm::Inquiry>& success,
                               const StartViewLookups::Failure& failure);

    // A support case that is open and in step with the server.
    bool hasOpenInquiry() const;
    bool hasRequestedCompany() const { return static_cast<bool>(mRequestedCompany); }
    // The look-up of the company owning the case has failed since the last restart.
    bool contactedCompanyNotFound() const { return mContactedCompanyNotFound; }
    static bool sessionIdHasValidFormat(const application::dm::SessionNameIdentity& identity);

    const application::dm::SessionNameIdentity& getSessionName() const { return mSessionName; }
    const application::dm::CompanyAccountNameIdentity& getCompanyName() const { return mCompanyName; }
    SmartPtr<application::dm::Inquiry> getInquiry() const { return mInquiry; }
    SmartPtr<application::dm::CompanyAccount> getContactedCompany() const { return mContactedCompany; }
    SmartPtr<application::dm::CompanyAccount> getRequestedCompany() const { return mRequestedCompany; }
    LookupState lookupState() const { return mLookupState; }

    // The answers of the look-ups.
    void onInquiryFound(const SmartPtr<application::dm::Inquiry>& inquiry);
    void onInquiryNotFound(hx::ErrorID error, const application::dm::SessionNameIdentity& identity);
    void onCompanyOfInquiryFound(const SmartPtr<application::dm::CompanyAccount>& company);
    void onCompanyOfInquiryNotFound(hx::ErrorID error);
    void onCompanyAccountFound(const SmartPtr<application::dm::CompanyAccount>& company);
    void onCompanyAccountNotFound(hx::ErrorID error);

private:
    void answerInquiryFound(const application::dm::SessionNameIdentity& searched,
                            const SmartPtr<application::dm::Inquiry>& inquiry);
    void answerCompanyOfInquiry(const application::dm::SessionNameIdentity& searched,
                                const SmartPtr<application::dm::CompanyAccount>& company, hx::ErrorID error);
    void answerCompanyAccount(const application::dm::CompanyAccountNameIdentity& searched,
                              const SmartPtr<application::dm::CompanyAccount>& company, hx::ErrorID error);
    void setLookupState(LookupState state);

    application::dm::SessionNameIdentity mSessionName;
    application::dm::CompanyAccountNameIdentity mCompanyName;
    SmartPtr<application::dm::Inquiry> mInquiry;
    SmartPtr<application::dm::CompanyAccount> mContactedCompany;
    SmartPtr<application::dm::CompanyAccount> mRequestedCompany;
    application::service::DO_Repository& mRepository;
    std::unique_ptr<StartViewLookups> mLookups;
    LookupState mLookupState = NothingKnown;
    bool mContactedCompanyNotFound = false;
};
