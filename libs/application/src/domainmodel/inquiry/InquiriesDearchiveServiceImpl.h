#pragma once
// The restoring service over the support-case factory: one factory per restoring, made by the
// repository, recreates the case from its archive entry in the service's list. The service
// holds itself from its creation until it has answered, and lets go without answering when
// the repository shuts down first (the repository calls nobody back after that). Main thread
// only.

#include "domainmodel/inquiry/InquiriesDearchiveService.h"

namespace application::dm {

class InquiriesDearchiveServiceImpl : public InquiriesDearchiveService {
public:
    ~InquiriesDearchiveServiceImpl() override;

    std::string getVersion() const override { return "1.0"; }

    void set(const SmartPtr<Inquiries>& inquiries) override;
    void set(const SmartPtr<InquiriesArchive>& archive) override;
    // Holds itself and follows the shutdown of its repository.
    void onCreationDone() override;
    // Cuts the factory's pending answers and lets go of itself; nobody is answered.
    void onShutdownBegin() override;

    void startDearchiving(const InquiryIdentity& identity, const Restored& restored, const Failure& failed) override;

    // The factory's two answers.
    void postSuccess(const SmartPtr<DomainObject>& inquiry);
    void onFailure(hx::ErrorID error);

private:
    // Cuts every connection and hands out the self-hold, which the caller keeps to the end of
    // its answer.
    SmartPtr<InquiriesDearchiveServiceImpl> release();

    SmartPtr<Inquiries> mInquiries;
    SmartPtr<InquiriesArchive> mArchive;
    SmartPtr<InquiriesDearchiveServiceImpl> mSelf;
    Restored mRestored;
    Failure mFailed;
};

} // namespace application::dm
