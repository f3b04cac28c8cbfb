// The authentication client and the feature-usage report against a test peer: the calls on
// the wire, the decoded answers (the login's success on the owner thread), failures passed on
// unchanged, malformed answers logged without their credentials and without a callback, and
// the change announcements that follow the RPC service.
#include "auth/AuthService.h"
#include "auth/LegacyService.h"

#include "log/FullLog.h"
#include "support/CallRecorder.h"
#include "support/ConsoleLog.h"
#include "support/JsonPeer.h"
#include "support/ServiceHarness.h"
#include "support/SteppedTimer.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>
#include <vector>

using service::AuthService;
using service::CompanyProperties;
using service::LegacyService;
using service::SupporterDescriptionValue;
using test_support::CallRecorder;
using test_support::callNumber;

namespace {

// Fields go by position: the text "1.0", then the email, the user-defined name and the list of
// supporters. The one supporter here has the single role "supporter", which decodes to roles 2.
const std::string cCompany = R"(["1.0","desk@example.org","Example Ltd",[["1.0","ann","Ann","12",["supporter"]]]])";
// The role names decode into one bit mask: "supporter" alone gives 2, and both names together are
// expected as 6, so "supporterAdmin" adds 4.
const std::string cSupporter = R"(["1.0","ann","Ann","12",["supporter","supporterAdmin"]])";

// What the login callback received, kept so that the test thread can check it once the recorder
// has counted the outcome.
struct Login {
    std::string companyId;
    SmartPtr<CompanyProperties> company;
    SmartPtr<SupporterDescriptionValue> supporter;
    bool onOwnerThread = false;
};

// The services run on the harness's worker thread while the test thread plays the server through
// the peer. Calls and access to the services therefore go through services.worker.run.
class AuthServiceTest : public ::testing::Test {
protected:
    // Answers the start-up traffic before returning, so the first call a test makes is the one
    // numbered 2 on the wire. A failed ASSERT here leaves this method only, not the test that
    // called it.
    void startBound()
    {
        services.start([](service::ServiceRepository& repository) {
            repository.registerType<AuthService>();
            repository.registerType<LegacyService>();
        });
        services.worker.run([&] {
            owner = pthread_self();
            auth = services.repository->instance<AuthService>();
            legacy = services.repository->instance<LegacyService>();
        });
        ASSERT_TRUE(test_support::answerBringUp(peer, services));
    }
    // The services are released on the worker thread, where they were obtained, and before stop.
    void TearDown() override
    {
        services.worker.run([&] {
            auth.reset();
            legacy.reset();
        });
        services.stop();
    }
    // Sends the call and waits for it on the wire; its line.
    std::string sent(const std::function<void()>& call)
    {
        // Counted before the call, so that the wait ends with one new line and back() is the line
        // of this call. This needs connection 0 to carry no other traffic meanwhile.
        const size_t before = peer.lines(0).size();
        services.worker.run(call);
        EXPECT_TRUE(peer.waitForLines(0, before + 1));
        return peer.lines(0).back();
    }
    // The body is the inside of a JSON object without braces. For call number 2 and the body
    // "result":[] the peer sends {"result":[],"id":["",2]} and a line end; the number ties the
    // answer to its call.
    void answer(const std::string& line, const std::string& body)
    {
        peer.send(0, "{" + body + R"(,"id":["",)" + std::to_string(callNumber(line)) + "]}\n");
    }
    AuthService::LoginSuccess recordLogin(CallRecorder& recorder)
    {
        return [this, &recorder](const std::string& companyId, const SmartPtr<CompanyProperties>& company,
                                 const SmartPtr<SupporterDescriptionValue>& supporter) {
            // Stored before the recorder is told, so a test that waits for the outcome finds
            // loggedIn complete. pthread_equal returns non-zero for the same thread.
            loggedIn = Login{companyId, company, supporter, pthread_equal(pthread_self(), owner) != 0};
            recorder.onResult()("login");
        };
    }
    // Success and failure go to the same recorder, so a login counts as an outcome whichever way
    // it ends.
    std::string login(CallRecorder& recorder, const std::string& password = "pw")
    {
        return sent([&] { auth->loginViaUserCredentials("ann", password, recordLogin(recorder), recorder.onFailure()); });
    }

    test_support::JsonPeer peer;
    // Depends on the order of declaration: the peer must exist before its port can be passed on.
    test_support::ServiceHarness services{peer.port()};
    SmartPtr<AuthService> auth;
    SmartPtr<LegacyService> legacy;
    // The worker's thread, noted in startBound and compared with the thread that runs a callback.
    pthread_t owner{};
    Login loggedIn;
};

TEST_F(AuthServiceTest, LoginDecodesCompanyAndSupporterOnTheOwnerThread)
{
    startBound();
    CallRecorder recorder;
    const std::string call = login(recorder);
    EXPECT_EQ(call, R"({"method":"server/auth::loginViaUserCredentials","params":["ann","pw"],"id":["studio.local.$3e8",2]})");
    // The answer is read by position: company id first, supporter third, company fourth. The
    // callback gets the company before the supporter, the other way round.
    answer(call, R"("result":["c-17","unused",)" + cSupporter + "," + cCompany + "]");
    ASSERT_TRUE(recorder.waitForOutcomes(1));
    EXPECT_TRUE(loggedIn.onOwnerThread);
    EXPECT_EQ(loggedIn.companyId, "c-17");
    ASSERT_TRUE(loggedIn.supporter && loggedIn.company);
    EXPECT_EQ(loggedIn.supporter->roles, 6u);
    EXPECT_EQ(loggedIn.supporter->accountName, "ann");
    EXPECT_EQ(loggedIn.company->userDefinedName, "Example Ltd");
    ASSERT_EQ(loggedIn.company->registeredSupporters.size(), 1u);
    EXPECT_EQ(loggedIn.company->registeredSupporters[0]->roles, 2u);
}

TEST_F(AuthServiceTest, IdentifyLogoffAndBindSendTheirParameters)
{
    startBound();
    CallRecorder identified, loggedOff, bound;
    SmartPtr<CompanyProperties> company;
    const std::string identify = sent([&] {
        auth->identifyCompany("c-17", [&](const SmartPtr<CompanyProperties>& read) {
            company = read;
            identified.onResult()("");
        }, identified.onFailure());
    });
    EXPECT_EQ(identify, R"({"method":"server/auth::identify","params":["c-17"],"id":["studio.local.$3e8",2]})");
    // The result list holds one element, the company itself, here with an empty list of
    // supporters.
    answer(identify, R"("result":[["1.0","e@x","Name",[]]])");
    ASSERT_TRUE(identified.waitForOutcomes(1));
    ASSERT_TRUE(company);
    EXPECT_EQ(company->email, "e@x");
    EXPECT_EQ(company->userDefinedName, "Name");
    EXPECT_TRUE(company->registeredSupporters.empty());

    const std::string logoff = sent([&] { auth->logoff([&] { loggedOff.onResult()(""); }, loggedOff.onFailure()); });
    EXPECT_EQ(logoff, R"({"method":"server/auth::logoff","params":[],"id":["studio.local.$3e8",3]})");
    // The logoff callback takes no arguments, so the contents of the result list do not matter: an
    // object and a number still count as success.
    answer(logoff, R"("result":[{"anything":1},2])");
    ASSERT_TRUE(loggedOff.waitForOutcomes(1));
    EXPECT_EQ(loggedOff.results().size(), 1u);

    const std::string bind = sent([&] { auth->bindEndpoint("desk", "code", [&] { bound.onResult()(""); }, bound.onFailure()); });
    EXPECT_EQ(bind, R"({"method":"server/auth::bindEndpoint","params":["desk","code"],"id":["studio.local.$3e8",4]})");
    answer(bind, R"("result":[])");
    ASSERT_TRUE(bound.waitForOutcomes(1));
    EXPECT_EQ(bound.results().size(), 1u);
}

TEST_F(AuthServiceTest, ErrorAnswersReachTheFailureCallbackUnchanged)
{
    startBound();
    CallRecorder wrongPassword, identify;
    // The text beside the code is arbitrary, since the caller is to receive the number 100560 as
    // it was sent.
    answer(login(wrongPassword), R"("error":[100560,"whatever the server calls it"])");
    const std::string call = sent([&] {
        auth->identifyCompany("c", [&](const SmartPtr<CompanyProperties>&) { identify.onResult()(""); },
                              identify.onFailure());
    });
    answer(call, R"("error":[100209,"sl_NotConnectedToServer"])");
    ASSERT_TRUE(wrongPassword.waitForOutcomes(1));
    ASSERT_TRUE(identify.waitForOutcomes(1));
    EXPECT_EQ(wrongPassword.failures(), (std::vector<hx::ErrorID>{static_cast<hx::ErrorID>(100560)}));
    EXPECT_EQ(identify.failures(), (std::vector<hx::ErrorID>{hx::sl_NotConnectedToServer}));
}

TEST_F(AuthServiceTest, MalformedAnswersAreLoggedWithoutCredentialsAndFailTheirCallOnce)
{
    // Capture starts before the services do and at the verbose level, so the later search for the
    // password covers their start as well.
    test_support::ConsoleLog log(hx::LogVerbose);
    startBound();
    const std::string password = "Sesame-4711";
    // In turn: no elements, too few, no company, a number as company id, supporter and company
    // swapped, a number as role, a null supporter, and a text in the company's place. That last
    // text is the password itself, so a log line quoting the answer would show it.
    const std::string loginAnswers[] = {
        R"([])",
        R"(["c-17","unused"])",
        R"(["c-17","unused",)" + cSupporter + "]",
        R"([17,"unused",)" + cSupporter + "," + cCompany + "]",
        R"(["c-17","unused",)" + cCompany + "," + cSupporter + "]",
        R"(["c-17","unused",["1.0","ann","Ann","12",[7]],)" + cCompany + "]",
        R"(["c-17","unused",null,)" + cCompany + "]",
        R"(["c-17","unused",)" + cSupporter + R"(,"Sesame-4711"])",
    };
    CallRecorder logins;
    for (const std::string& result : loginAnswers)
        answer(login(logins, password), R"("result":)" + result);
    // No element, a text instead of a company, a company without its list of supporters, and a
    // list whose supporter is a number.
    const std::string identifyAnswers[] = {R"([])", R"(["text"])", R"([["1.0","e","n"]])", R"([["1.0","e","n",[5]]])"};
    CallRecorder identified;
    for (const std::string& result : identifyAnswers) {
        const std::string call = sent([&] {
            auth->identifyCompany("c", [&](const SmartPtr<CompanyProperties>&) { identified.onResult()(""); },
                                  identified.onFailure());
        });
        answer(call, R"("result":)" + result);
    }
    // a good answer after them all shows that the bad ones were handled
    CallRecorder last;
    answer(login(last, password), R"("result":["c-17","unused",)" + cSupporter + "," + cCompany + "]");
    ASSERT_TRUE(last.waitForOutcomes(1));
    ASSERT_TRUE(logins.waitForOutcomes(std::size(loginAnswers)));
    ASSERT_TRUE(identified.waitForOutcomes(std::size(identifyAnswers)));
    // An empty job gives the worker the chance to finish callbacks already waiting there, so that
    // a second outcome for the same call would show in the exact lists below.
    services.worker.run([] {});
    // the caller waits for its one answer: each unreadable one fails its call
    EXPECT_TRUE(logins.results().empty());
    // The vector constructor takes a count and a value: eight malformed answers must give eight
    // times sl_DataContentError, one for each call.
    EXPECT_EQ(logins.failures(), std::vector<hx::ErrorID>(std::size(loginAnswers), hx::sl_DataContentError));
    EXPECT_TRUE(identified.results().empty());
    EXPECT_EQ(identified.failures(), std::vector<hx::ErrorID>(std::size(identifyAnswers), hx::sl_DataContentError));

    const std::string written = log.take();
    // Shows that the decoding errors did reach this log; without it, the missing password would
    // prove nothing.
    EXPECT_NE(written.find("could not decode"), std::string::npos);
    EXPECT_EQ(written.find(password), std::string::npos) << written;
}

TEST_F(AuthServiceTest, ChangesOfTheRpcServiceAreAnnouncedOnTheOwnerThread)
{
    startBound();
    // Atomic because the observer writes them on the thread that announces the change while the
    // test thread reads them.
    std::atomic<int> changes{0};
    std::atomic<bool> elsewhere{false};
    // A local class cannot use the variables of the function around it, hence the pointers and the
    // copy of owner, which must be set before connect.
    struct Observer : hx::delegate::CallBack {
        ~Observer() override { disconnect_all(); }
        void onChange()
        {
            ++*changes;
            if (!pthread_equal(pthread_self(), owner))
                *elsewhere = true;
        }
        std::atomic<int>* changes;
        std::atomic<bool>* elsewhere;
        pthread_t owner;
    } observer;
    observer.changes = &changes;
    observer.elsewhere = &elsewhere;
    observer.owner = owner;
    services.worker.run([&] {
        EXPECT_TRUE(auth->isWorking());
        auth->getChangeEvent().connect(&observer, &Observer::onChange);
        // Taking the network away is what makes the RPC service change, and isWorking is expected
        // to turn false with it.
        services.network->setConnected(false);
    });
    ASSERT_TRUE(services.eventually([&] { return changes.load() > 0; }));
    services.worker.run([&] { EXPECT_FALSE(auth->isWorking()); });
    EXPECT_FALSE(elsewhere.load());
    // Disconnected while the counters it points to still exist; they are declared before the
    // observer and so outlive it too.
    observer.disconnect_all();
}

TEST_F(AuthServiceTest, FeatureUsageIsReportedWithTwoTextsAndACount)
{
    startBound();
    CallRecorder reports;
    const std::string first = sent([&] { legacy->trackServiceUsage("A", "B", 3, [&] { reports.onResult()(""); }, reports.onFailure()); });
    // trackServiceUsage goes out under the name trackFeatureUsage, with the count as a JSON number
    // and not as a text.
    EXPECT_EQ(first, R"({"method":"server/legacy::trackFeatureUsage","params":["A","B",3],"id":["studio.local.$3e8",2]})");
    answer(first, R"("result":[])");
    ASSERT_TRUE(reports.waitForOutcomes(1));
    EXPECT_EQ(reports.results().size(), 1u);

    // Without a success callback, so this answer adds no outcome to the recorder. Empty texts and
    // a count of 0 are still sent as parameters.
    const std::string empty = sent([&] { legacy->trackServiceUsage("", "", 0, {}, reports.onFailure()); });
    EXPECT_EQ(empty, R"({"method":"server/legacy::trackFeatureUsage","params":["","",0],"id":["studio.local.$3e8",3]})");
    answer(empty, R"("result":[])");
    const std::string refused = sent([&] { legacy->trackServiceUsage("x", "y", 1, {}, reports.onFailure()); });
    answer(refused, R"("error":[100121,"sl_UnknownMethod"])");
    // Two outcomes from three calls: the success of the first and the refusal of the third.
    ASSERT_TRUE(reports.waitForOutcomes(2));
    EXPECT_EQ(reports.failures(), (std::vector<hx::ErrorID>{static_cast<hx::ErrorID>(100121)}));
}

TEST_F(AuthServiceTest, ANullResultIsDroppedAndTheCallTimesOut)
{
    // Made before the services start, so that the test decides when time passes for the call's
    // timeout.
    test_support::SteppedTimer stepped;
    startBound();
    CallRecorder reports;
    const std::string call = sent([&] { legacy->trackServiceUsage("A", "B", 3, [&] { reports.onResult()(""); }, reports.onFailure()); });
    answer(call, R"("result":null)");
    int elapsedTicks = 0;
    // One tick at a time, each followed by a job on the worker so that a due timeout can be
    // delivered. The limit of 2000 ticks, 32000 ms at 16 ms each, ends the loop if no outcome
    // comes.
    while (reports.failures().empty() && reports.results().empty() && elapsedTicks < 2000) {
        stepped.ticks(1);
        ++elapsedTicks;
        services.worker.run([] {});
    }
    // At least 938 ticks must have passed, as 937 * 16 is 14992 and 938 * 16 is 15008. A failure
    // caused by the null answer itself would come far sooner.
    EXPECT_GT(elapsedTicks * 16, 15000);
    EXPECT_TRUE(reports.results().empty());
    EXPECT_EQ(reports.failures(), (std::vector<hx::ErrorID>{hx::sl_TimeOut}));
}

} // namespace
