// The update service's queue over a scripted updater on a worker thread as owner thread: one
// request at a time in arrival order, the next started before the last answer arrives, cancel
// reaching only the running request, and destruction answering nobody.
#include "service/private/UpdateServiceImpl.h"

#include "support/TempFolder.h"
#include "support/Worker.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using service::GenericUpdate;
using service::UpdateService;
using service::UpdateServiceImpl;

namespace {

// What the scripted updater was asked, kept beyond its life.
struct Script {
    struct Call {
        bool update;
        melko::COMPONENT_ROLE role;
        std::string address;
        GenericUpdate::UpdateCallback done;
    };
    std::vector<Call> calls;
    int cancels = 0;
    std::vector<std::string> events;
};

class ScriptedUpdater : public GenericUpdate {
public:
    explicit ScriptedUpdater(std::shared_ptr<Script> script) : GenericUpdate("/nonexistent"), mScript(script) {}
    void findApps(melko::COMPONENT_ROLE role, const VersionRange&, const std::string& address,
                  const UpdateCallback& done) override
    {
        mScript->calls.push_back({false, role, address, done});
        mScript->events.push_back("start " + address.substr(address.rfind('/') + 1));
    }
    void updateApps(melko::COMPONENT_ROLE role, const VersionRange&, const std::string& address,
                    const UpdateCallback& done, const ProgressCallback&) override
    {
        mScript->calls.push_back({true, role, address, done});
        mScript->events.push_back("start " + address.substr(address.rfind('/') + 1));
    }
    // The running request ends with the failure of its aborted download.
    void cancelUpdate() override
    {
        ++mScript->cancels;
        if (!mScript->calls.empty() && mScript->calls.back().done) {
            const UpdateCallback done = mScript->calls.back().done;
            mScript->calls.back().done.clear();
            done(hx::hx_UserCanceldAction);
        }
    }

private:
    std::shared_ptr<Script> mScript;
};

class UpdateServiceQueue : public testing::Test {
protected:
    UpdateServiceQueue()
    {
        worker.run([this] {
            service = SmartPtr<UpdateServiceImpl>(new UpdateServiceImpl(
                [script = script](service::ServiceRepository*) { return new ScriptedUpdater(script); }));
            service->onCreationDone();
        });
    }
    ~UpdateServiceQueue() override { worker.run([this] { service.reset(); }); }

    // A request whose answer lands in the script's events.
    void request(const std::string& name, bool update = false)
    {
        const auto script = this->script;
        const UpdateService::Answer answer = [script, name](hx::ErrorID e, const GenericUpdate::Entries&) {
            script->events.push_back("answer " + name + " " + std::to_string(e));
        };
        worker.run([&] {
            const sl::Url address("https://updates.melko.test/" + name);
            if (update)
                service->updateApps(melko::guestSetup, UpdateService::generationRange(15), address, answer, {});
            else
                service->findApps(melko::guest, UpdateService::generationRange(15), address, answer);
        });
        settle();
    }
    // The running (last started) request ends.
    void finish(hx::ErrorID e)
    {
        worker.run([&] {
            const GenericUpdate::UpdateCallback done = script->calls.back().done;
            script->calls.back().done.clear();
            done(e);
        });
        settle();
    }
    void settle()
    {
        for (int turn = 0; turn < 4; ++turn)
            worker.run([] {});
    }
    std::vector<std::string> events() const { return script->events; }

    std::shared_ptr<Script> script = std::make_shared<Script>();
    test_support::Worker worker{"owner"};
    SmartPtr<UpdateServiceImpl> service;
};

} // namespace

TEST_F(UpdateServiceQueue, RequestsRunOneAtATimeInArrivalOrderAndTheNextStartsBeforeTheAnswer)
{
    request("a");
    request("b", true);
    request("c");
    request("d", true);
    ASSERT_EQ(script->calls.size(), 1u);
    EXPECT_EQ(sl::Url(script->calls[0].address).getServer(), "updates.melko.test");
    EXPECT_EQ(script->calls[0].role, melko::guest);
    for (hx::ErrorID e : {hx::NoError, hx::hx_DoesNotExists, hx::NoError, hx::NoError})
        finish(e);
    EXPECT_EQ(events(), (std::vector<std::string>{"start a", "start b",
                                                  "answer a 0", "start c", "answer b 100522",
                                                  "start d", "answer c 0", "answer d 0"}));
    EXPECT_TRUE(script->calls[1].update);
    EXPECT_EQ(script->calls[1].role, melko::guestSetup);
}

TEST_F(UpdateServiceQueue, CancelEndsOnlyTheRunningRequestAndTheWaitingOnesFollow)
{
    worker.run([this] { service->cancelUpdates(); });
    request("a", true);
    request("b");
    request("c");
    worker.run([this] { service->cancelUpdates(); });
    settle();
    EXPECT_EQ(script->cancels, 2);
    ASSERT_EQ(script->calls.size(), 2u);
    finish(hx::NoError);
    finish(hx::NoError);
    EXPECT_EQ(events(), (std::vector<std::string>{"start a", "start b",
                                                  "answer a 100540", "start c", "answer b 0",
                                                  "answer c 0"}));
}

TEST_F(UpdateServiceQueue, ARequestWithoutAnswerStillFreesTheUpdater)
{
    worker.run([this] {
        service->findApps(melko::guest, UpdateService::generationRange(15), sl::Url("https://updates.melko.test/silent"), {});
    });
    request("next");
    finish(hx::NoError);
    finish(hx::NoError);
    EXPECT_EQ(events(), (std::vector<std::string>{"start silent", "start next",
                                                  "answer next 0"}));
}

TEST_F(UpdateServiceQueue, DestructionAnswersNeitherTheRunningNorTheWaitingRequests)
{
    request("a", true);
    request("b");
    request("c");
    worker.run([this] { service.reset(); });
    settle();
    EXPECT_EQ(script->cancels, 1);
    EXPECT_EQ(events(), (std::vector<std::string>{"start a"}));
}

TEST(UpdateServicePaths, PathsAreQuotedWithVersionAndLengthOrNotFound)
{
    test_support::TempFolder folder;
    test_support::writeFile(folder / "tool", "12345");
    melko::VersionInfo version;
    version.initMin("2.1");
    EXPECT_EQ(service::formatPath(""), "not found");
    EXPECT_EQ(service::formatPath("", version), "not found");
    EXPECT_EQ(service::formatPath("/a b"), "'/a b'");
    EXPECT_EQ(service::formatPath(folder / "tool", version), "'" + folder / "tool" + "', (ver: 2.1.0.0, len: 5)");
    EXPECT_EQ(service::formatPath(folder / "tool", melko::VersionInfo(0, 0, 0, 0)),
              "'" + folder / "tool" + "', (ver: *, len: 5)");
}
