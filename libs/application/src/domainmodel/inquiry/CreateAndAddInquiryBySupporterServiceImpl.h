#pragma once
// The supporter's creation service: runs one job at a time and answers it exactly once. A
// creating job asks the repository for the new case and waits until the list read model holds
// it; a session job starts a session for the service's case and waits until the case (or its
// read model) shows the session as assigned. Each wait checks once from the call queue, so a
// result that is already there is seen without a further change, and lasts at most
// cResultWaitMs of the process clock: then the job answers sl_TimeOut. While a job runs the
// service keeps itself alive; the end of the job, and the shutdown of the repository that
// made it, cut every connection and let it go. A job refused at once (no supporter or list
// model, no case, shutdown begun, another job still running) is answered inside the call.
// Main thread only.

#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterService.h"
#include "domainmodel/values/TypedIdentities.h"
#include "smart_ptr/AliveCheck.h"
#include "smart_ptr/SmartPtr.h"

#include <optional>

namespace application::dm {

class CreateAndAddInquiryBySupporterServiceImpl : public CreateAndAddInquiryBySupporterService {
public:
    // How long a job waits for its result to show.
    static constexpr int cResultWaitMs = 60000;

    ~CreateAndAddInquiryBySupporterServiceImpl() override;

    // Notes the life sign of the repository that made it.
    void onCreationDone() override;
    // Cuts every connection and ends a running job without an answer.
    void onShutdownBegin() override;

    void set(const SmartPtr<Supporter>& supporter) override { mSupporter = supporter; }
    void set(const SmartPtr<Inquiry>& inquiry) override { mInquiry = inquiry; }
    void set(const SmartPtr<InquiriesRdModelProjection>& listModel) override { mListModel = listModel; }
    void set(const SmartPtr<InquiryRdModelProjection>& caseModel) override { mCaseModel = caseModel; }

    void createAndAddInquiry(const Success& success, const Failure& failure) override;
    void createAndAddInquiryWithRemoteAccess(const Configuration& configuration, const Success& success,
                                             const Failure& failure) override;
    void createAndAddInquiryForRH_Access(const Configuration& configuration, const Success& success,
                                         const Failure& failure) override;
    void createSessionForInquiry(const Configuration& configuration, const Success& success,
                                 const Failure& failure) override;
    SmartPtr<Inquiry> inquiry() const override;

    // Answers of the repository and of the case, and the observed change signals.
    void onInquiryCreated(const SmartPtr<Inquiry>& inquiry);
    void onSessionCreated();
    void onInquiriesChange();
    void onInquiryModelChanged();
    void onInquiryChanged();
    void onFailure(hx::ErrorID error);

    // The identity the running job waits for; empty while none waits.
    const InquiryIdentity& awaitedIdentity() const { return mAwaited; }

private:
    using Created = boost::function<void(const SmartPtr<DomainObject>& created)>;

    // Keep-alive and callbacks of a new job; false, with the failure answered, while another
    // job runs or when the service can take no job any more.
    bool beginJob(const Success& success, const Failure& failure);
    // The repository's creations of a case with a session configuration.
    using ConfiguredCreation = void (service::DO_Repository::*)(const SmartPtr<Supporter>&, const Configuration&,
                                                                 const Created&, const Failure&);

    void createConfigured(ConfiguredCreation creation, const Configuration& configuration, const Success& success,
                          const Failure& failure);
    // A creating job: the checks, then the repository's creation that create asks for.
    template <class Create> void createInquiry(const Create& create);
    void onCreated(const SmartPtr<DomainObject>& created);
    // Follows the object's change signal and has it announce once, so that the check runs
    // from the queue even when nothing changes again; the wait is bounded.
    void await(hx::delegate::Observable& observed, void (CreateAndAddInquiryBySupporterServiceImpl::*check)());
    void onTimeOut();
    void succeed(const SmartPtr<DomainObject>& result);
    // Clears the awaited identity, cuts every connection and hands the keep-alive over, so
    // that the caller answers before the service may go.
    SmartPtr<CreateAndAddInquiryBySupporterServiceImpl> endJob();
    void stopWatch();
    // The member as a callback that reaches nobody once the service has cut its connections.
    template <class... A>
    boost::function<void(A...)> slot(void (CreateAndAddInquiryBySupporterServiceImpl::*member)(A...));

    SmartPtr<InquiriesRdModelProjection> mListModel;
    SmartPtr<InquiryRdModelProjection> mCaseModel;
    SmartPtr<Inquiry> mInquiry;
    SmartPtr<Supporter> mSupporter;
    Configuration mConfiguration;
    SmartPtr<CreateAndAddInquiryBySupporterServiceImpl> mKeepAlive;
    InquiryIdentity mAwaited;
    Success mSuccess;
    Failure mFailure;
    long mWatch = 0;
    std::optional<hx::AliveCheck> mRepositoryAlive;
};

} // namespace application::dm
