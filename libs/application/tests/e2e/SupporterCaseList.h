#pragma once
// A supporter's case list as he holds it on the test connection server: his company's account,
// its list of cases and its archive, and the list's read model, which his case creation service
// adds the cases he makes to. Made through his client, whose worker alone uses the members; the
// list lets go of them on that worker before the client ends.

#include "e2e/SessionOnTheServer.h"

#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/authentication/CompanyAccount.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace test_support {

class SupporterCaseList {
public:
    // Whether the condition, read on the client's worker, comes true within the caller's time.
    using Wait = std::function<bool(const std::function<bool()>& condition)>;

    SupporterCaseList(SessionClient& client, const Wait& wait) : mClient(client), mWait(wait) {}
    ~SupporterCaseList()
    {
        mClient.run([&] {
            if (projection)
                projection->onShutdownBegin();
            projection.reset();
            mArchiving.reset();
            account.reset();
            list.reset();
            archive.reset();
        });
    }

    bool isOpen() const { return projection && account; }

    // Finds the logged-in supporter's company account, list and archive and makes the read
    // model; answers why that failed, else an empty text.
    std::string open()
    {
        using namespace application::dm;
        auto foundList = mClient.answer(), foundArchive = mClient.answer(), foundAccount = mClient.answer();
        mClient.run([&] {
            const auto& supporter = mClient.supporter;
            mClient.objects->findCompanyAccountFromCompanyAccountIdentity(
                supporter->companyAccountIdentity(), mClient.onSuccess(foundAccount), mClient.onFailure(foundAccount));
            mClient.objects->findOrCreateInquiriesFromCompanyAccountIdentity(
                supporter->companyAccountIdentity(), mClient.onSuccess(foundList), mClient.onFailure(foundList));
            mClient.objects->findOrCreateInquiriesArchiveFromSupporter(supporter, mClient.onSuccess(foundArchive),
                                                                       mClient.onFailure(foundArchive));
        });
        if (!mClient.answered(foundList) || !mClient.answered(foundArchive) || !mClient.answered(foundAccount))
            return "the company's case list did not come";
        mClient.run([&] {
            account = ::dynamic_pointer_cast<CompanyAccount>(foundAccount->object);
            list = ::dynamic_pointer_cast<Inquiries>(foundList->object);
            archive = ::dynamic_pointer_cast<InquiriesArchive>(foundArchive->object);
            if (list && archive)
                projection = mClient.objects->createInquiriesRdModelProjection(list, archive);
            foundList->object.reset();
            foundArchive->object.reset();
            foundAccount->object.reset();
        });
        if (!isOpen())
            return "the company's case list has no read model (errors " + std::to_string(foundList->error) + " " +
                   std::to_string(foundArchive->error) + " " + std::to_string(foundAccount->error) + ")";
        return std::string();
    }

    // One archiving run stores the closed case in the company's archive and takes it off the
    // list (no workmate of his is logged on); answers why that failed, else an empty text.
    std::string archiveClosed(const application::dm::InquiryIdentity& identity)
    {
        using application::dm::InquiriesAndArchiveUpdaterService;
        auto result = std::make_shared<int>(-1);
        mClient.run([&] {
            mArchiving = mClient.objects->createInquiriesAndArchiveUpdaterService(
                list, archive, account, mClient.supporter,
                [result](hx::ErrorID code, const SmartPtr<InquiriesAndArchiveUpdaterService>&) { *result = code; });
        });
        if (!mWait([&] { return *result >= 0; }))
            return "the archiving of the closed case did not end";
        if (*result != hx::NoError)
            return "the archiving of the closed case failed (error " + std::to_string(*result) + ")";
        // The case leaves the list only once its archive entry is stored.
        if (!mWait([&] {
                const std::deque<application::dm::Identity> listed = list->inquiryTreatments();
                return archive->archivedInquiry(identity) &&
                       std::find(listed.begin(), listed.end(), application::dm::Identity(identity)) == listed.end();
            }))
            return "the closed case did not move from the list to the archive";
        return std::string();
    }

    SmartPtr<application::dm::CompanyAccount> account;
    SmartPtr<application::dm::Inquiries> list;
    SmartPtr<application::dm::InquiriesArchive> archive;
    SmartPtr<application::dm::InquiriesRdModelProjection> projection;

private:
    SessionClient& mClient;
    Wait mWait;
    SmartPtr<application::dm::InquiriesAndArchiveUpdaterService> mArchiving;
};

} // namespace test_support
