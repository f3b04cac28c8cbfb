// The support-case lists of a company and of a computer: one key per listed case with the
// case's identity as its value, "~" in a name written "{TILDE}" in the key, the case-number
// counter kept as "[n]" beside the cases and never listed among them, announcements only for
// effective changes, and closing or erasing refused for a case that the list does not hold.
#include "domainmodel/inquiry/InquiriesImpl.h"

#include "domainmodel/computer/ComputerInquiries.h"
#include "support/DistributedFixture.h"
#include "support/InquiryDouble.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

class ChangeCounter : public hx::delegate::CallBack {
public:
    ~ChangeCounter() override { disconnect_all(); }
    void count() { ++changes; }
    int changes = 0;
};

std::vector<std::string> texts(const std::deque<Identity>& identities)
{
    return std::vector<std::string>(identities.begin(), identities.end());
}

// Lists made here are bound to no repository: an operation that asked it would crash.
class SupportCaseList : public ::testing::Test, protected test_support::DistributedFixture {
protected:
    SupportCaseList()
    {
        run([this] {
            companyList = new InquiriesImpl;
            computerList = new ComputerInquiries;
            companyList->getChangeEvent().connect(&changes, &ChangeCounter::count);
        });
    }
    ~SupportCaseList() override
    {
        run([this] {
            companyList->getChangeEvent().disconnect(&changes);
            companyList.reset();
            computerList.reset();
        });
    }
    SmartPtr<Inquiry> supportCase(const std::string& identity)
    {
        SmartPtr<Inquiry> made(new test_support::InquiryDouble);
        made->bind(nullptr, nullptr, identity);
        return made;
    }
    // The announcements the step caused, once the queued ones have run.
    int announced(const std::function<void()>& step)
    {
        settle();
        const int before = changes.changes;
        run(step);
        settle();
        return changes.changes - before;
    }

    SmartPtr<InquiriesImpl> companyList;
    SmartPtr<InquiriesImpl> computerList;
    ChangeCounter changes;
};

TEST_F(SupportCaseList, ANewListHandsOutOneFirstAndKeepsTheNextNumberAsAJsonArray)
{
    run([this] {
        EXPECT_TRUE(companyList->inquiryTreatments().empty());
        EXPECT_EQ(companyList->getInquiryID_AndRaiseIt(), 1u);
        EXPECT_EQ(companyList->get("InquiryIDCounter~Option"), "[2]");
        EXPECT_EQ(companyList->lifecycles().at("InquiryIDCounter~Option"), ServerDO::cPersistent);
        EXPECT_EQ(companyList->getInquiryID_AndRaiseIt(), 2u);
        EXPECT_EQ(companyList->getInquiryID_AndRaiseIt(), 3u);
        EXPECT_EQ(companyList->get("InquiryIDCounter~Option"), "[4]");
    });
}

TEST_F(SupportCaseList, TheCounterGoesOnFromTheServersValueAndReadsAnUnreadableOneAsAbsent)
{
    run([this] {
        companyList->combine({{"InquiryIDCounter~Option", "[41]"}}, "1.0");
        EXPECT_EQ(companyList->getInquiryID_AndRaiseIt(), 41u);
        EXPECT_EQ(companyList->get("InquiryIDCounter~Option"), "[42]");
        computerList->combine({{"InquiryIDCounter~Option", "7"}}, "1.0");
        EXPECT_EQ(computerList->getInquiryID_AndRaiseIt(), 1u);
        EXPECT_EQ(computerList->getInquiryID_AndRaiseIt(), 2u);
    });
}

// The server's value replaces the counter once the list's own raises have been pushed.
TEST_F(SupportCaseList, AnUnreadableCounterFromTheServerHandsOutNoNumberOfThisProcessAgain)
{
    run([this] {
        const auto fromServer = [this](const std::string& counter) {
            companyList->clearTransactions(companyList->currentTransaction());
            companyList->combine({{"InquiryIDCounter~Option", counter}}, "1.0");
        };
        for (uint32_t expected : {1u, 2u, 3u})
            EXPECT_EQ(companyList->getInquiryID_AndRaiseIt(), expected);
        uint32_t last = 3;
        for (const char* unreadable : {"7", "[\"x\"]", ""}) {
            fromServer(unreadable);
            EXPECT_EQ(companyList->getInquiryID_AndRaiseIt(), last + 1) << unreadable;
            EXPECT_EQ(companyList->get("InquiryIDCounter~Option"), "[" + std::to_string(last + 2) + "]");
            ++last;
        }
        // A readable value is the server's to give, as is an absent one.
        fromServer("[2]");
        EXPECT_EQ(companyList->getInquiryID_AndRaiseIt(), 2u);
    });
}

TEST_F(SupportCaseList, ListsOnlyTheCasesInKeyOrderWithATildeInANameEscapedInTheKeyOnly)
{
    run([this] {
        companyList->getInquiryID_AndRaiseIt();
        EXPECT_EQ(companyList->addInquiryPersistant(supportCase("Inquiry~b")), 0);
        companyList->addInquiryPersistant(supportCase("Inquiry~a~x"));
        companyList->combine({{"Other~c", "Inquiry~c"}}, "1.0");
        EXPECT_EQ(companyList->get("Inquiry~a{TILDE}x"), "Inquiry~a~x");
        EXPECT_EQ(companyList->lifecycles().at("Inquiry~a{TILDE}x"), ServerDO::cPersistent);
        EXPECT_EQ(texts(companyList->inquiryTreatments()), (std::vector<std::string>{"Inquiry~a~x", "Inquiry~b"}));
    });
}

TEST_F(SupportCaseList, AnnouncesOnlyChangesThatTookEffect)
{
    const SmartPtr<Inquiry> listed = supportCase("Inquiry~1");
    EXPECT_EQ(announced([&] { companyList->addInquiryPersistant(listed); }), 1);
    EXPECT_EQ(announced([&] { companyList->addInquiryPersistant(listed); }), 0);
    EXPECT_EQ(announced([&] { companyList->eraseFromList(InquiryIdentity("Inquiry~2")); }), 0);
    EXPECT_EQ(announced([&] { companyList->getInquiryID_AndRaiseIt(); }), 1);
    EXPECT_EQ(announced([&] { companyList->eraseFromList(InquiryIdentity("Inquiry~1")); }), 1);
    run([this] {
        EXPECT_TRUE(companyList->inquiryTreatments().empty());
        EXPECT_TRUE(companyList->pendingEraseKeys().count("Inquiry~1"));
    });
}

TEST_F(SupportCaseList, RefusesToCloseOrEraseACaseItDoesNotHold)
{
    run([this] {
        computerList->addInquiryPersistant(supportCase("Inquiry~mine"));
        const InquiryIdentity foreign("Inquiry~foreign");
        EXPECT_EQ(computerList->closeInquiry(foreign, SmartPtr<User>()), hx::hx_DoesNotExists);
        EXPECT_EQ(computerList->eraseInquiry(foreign), hx::hx_DoesNotExists);
        EXPECT_EQ(texts(computerList->inquiryTreatments()), std::vector<std::string>{"Inquiry~mine"});
    });
}

TEST_F(SupportCaseList, TheTwoKindsDifferOnlyInTheirTypeWord)
{
    run([this] {
        EXPECT_EQ(companyList->getType(), "Inquiries");
        EXPECT_EQ(computerList->getType(), "ComputerInquiries");
        EXPECT_EQ(companyList->getVersion(), "1.0");
        EXPECT_EQ(computerList->getVersion(), "1.0");
        EXPECT_TRUE(companyList->isOfType("Inquiry~a{TILDE}b", "Inquiry"));
        EXPECT_FALSE(companyList->isOfType("InquiryIDCounter~Option", "Inquiry"));
        EXPECT_FALSE(companyList->isOfType("", "Inquiry"));
    });
}

TEST_F(SupportCaseList, IsConnectedOnlyWhileFoundAndObservedOnTheServer)
{
    run([this] {
        EXPECT_FALSE(companyList->isConnectedToServer());
        companyList->addState(1);
        EXPECT_FALSE(companyList->isConnectedToServer());
        companyList->addState(2);
        EXPECT_TRUE(companyList->isConnectedToServer());
        companyList->removeState(2);
        EXPECT_FALSE(companyList->isConnectedToServer());
    });
}

} // namespace
