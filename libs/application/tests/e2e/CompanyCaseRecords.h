#pragma once
// A client of the test connection server with the default client objects, the company's
// support-case list and archive it opens, and support cases with their three chats, for the
// end-to-end tests of the company's support cases.

#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "service/DomainModelBuilder.h"
#include "support/ObjectClient.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <string>

namespace test_support {

class CompanyCaseRecords : public ObjectClient {
public:
    using ObjectClient::ObjectClient;

    void start()
    {
        ObjectClient::start(registerUserServices);
        run([&] { application::dm::addDefaultClientDM_Objects(objects); });
    }

    // The record of the identity, created here or found on the server.
    SmartPtr<application::dm::DomainObject> record(const std::string& type, const std::string& name, bool create)
    {
        auto answer = this->answer();
        run([&] {
            if (create)
                repository().create(type, name, "", onSuccess(answer), onFailure(answer));
            else
                repository().find(application::dm::Identity(type, name), onSuccess(answer), onFailure(answer));
        });
        EXPECT_TRUE(answered(answer)) << type << " " << name;
        return answer->object;
    }
    // The company's list and archive, created on the server or found there.
    void openRecords(const std::string& company, bool create)
    {
        list = ::dynamic_pointer_cast<application::dm::Inquiries>(record("Inquiries", company, create));
        archive =
            ::dynamic_pointer_cast<application::dm::InquiriesArchive>(record("InquiriesArchive", company, create));
        ASSERT_TRUE(list && archive);
    }
    // A case on the server with three chats of its own.
    SmartPtr<application::dm::Inquiry> newCase(const std::string& name)
    {
        const std::string chat = newChat(), history = newChat(), notes = newChat();
        SmartPtr<application::dm::Inquiry> inquiry =
            ::dynamic_pointer_cast<application::dm::Inquiry>(record("Inquiry", name, true));
        run([&] {
            if (inquiry)
                inquiry->setPersistantValues(
                    {{"AssignedChat", chat}, {"AssignedHistory", history}, {"SupportNotes", notes}});
        });
        return inquiry;
    }

    SmartPtr<application::dm::Inquiries> list;
    SmartPtr<application::dm::InquiriesArchive> archive;
};

// Two such clients over a company of each test's own, named after the test: the store keeps
// the records of the tests before. The maker creates the company's list and archive, the finder
// finds them.
template <class Client> class CompanyOnTheServer : public TwoClientsOnTheServer<Client> {
protected:
    void openCompany(Client& maker, Client& finder)
    {
        company = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        maker.openRecords(company, true);
        finder.openRecords(company, false);
    }
    std::string company;
};

} // namespace test_support
