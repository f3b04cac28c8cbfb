// The system-information services on this platform: every request answers melko_NotImplemented
// once, on the service's thread and only after the call has returned, and a gathering hands
// back an empty stop function.
#include "system_info/SystemInfoClientServiceImpl.h"
#include "system_info/SystemInfoServerServiceImpl.h"

#include "mem/MemoryAtomList.h"
#include "service/ServiceRepository.h"
#include "support/Eventually.h"
#include "support/Worker.h"
#include "threading/Threads.h"

#include <gtest/gtest.h>

#include <boost/scoped_ptr.hpp>

#include <string>
#include <vector>

namespace {

class SystemInfoServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        worker.run([&] {
            repository.reset(new service::ServiceRepository);
            repository->registerType<service::SystemInfoServerServiceImpl>();
            repository->registerType<service::SystemInfoClientServiceImpl>();
        });
    }
    void TearDown() override
    {
        worker.run([&] { repository.reset(); });
    }
    // Records each answer with whether it came on the worker.
    boost::function<void(hx::ErrorID)> failure()
    {
        return [this](hx::ErrorID code) {
            failures.push_back(code);
            onWorker.push_back(pthread_equal(hx::threading::GetCurrentThreadId(), worker.thread().GetSystemId()) != 0);
        };
    }
    bool answered(size_t count)
    {
        return test_support::eventually(worker, [&] { return failures.size() >= count; });
    }

    test_support::Worker worker{"system info"};
    boost::scoped_ptr<service::ServiceRepository> repository;
    std::vector<hx::ErrorID> failures;
    std::vector<bool> onWorker;
    int gathered = 0;
};

TEST_F(SystemInfoServicesTest, AGatheringFailsOnceWithNotImplementedAfterItReturnedAndHasNothingToStop)
{
    service::SystemInfoServerService::Stop stop = [] {};
    worker.run([&] {
        auto info = repository->instance<service::SystemInfoServerService>();
        ASSERT_TRUE(info);
        stop = info->gatherSystemInformation([&](const hx::mem::MemoryAtomList&) { ++gathered; }, failure());
        EXPECT_TRUE(failures.empty());
    });
    EXPECT_TRUE(stop.empty());
    ASSERT_TRUE(answered(1));
    worker.run([] {}); // one more turn: a second answer would have arrived by now
    EXPECT_EQ(failures, std::vector<hx::ErrorID>{hx::melko_NotImplemented});
    EXPECT_EQ(onWorker, std::vector<bool>{true});
    EXPECT_EQ(gathered, 0);
}

TEST_F(SystemInfoServicesTest, ShowingAnyReportFailsOnceWithNotImplementedAfterTheCall)
{
    worker.run([&] {
        auto shower = repository->instance<service::SystemInfoClientService>();
        ASSERT_TRUE(shower);
        shower->showSystemInfo("", failure());
        shower->showSystemInfo(std::string(1 << 20, 'x'), failure());
        EXPECT_TRUE(failures.empty());
    });
    ASSERT_TRUE(answered(2));
    worker.run([] {});
    EXPECT_EQ(failures, (std::vector<hx::ErrorID>{hx::melko_NotImplemented, hx::melko_NotImplemented}));
    EXPECT_EQ(onWorker, (std::vector<bool>{true, true}));
}

TEST_F(SystemInfoServicesTest, ARequestFromAnotherThreadIsAnsweredOnTheServiceThread)
{
    SmartPtr<service::SystemInfoServerService> info;
    worker.run([&] { info = repository->instance<service::SystemInfoServerService>(); });
    test_support::Worker caller{"caller"};
    caller.run([&] { info->gatherSystemInformation({}, failure()); });
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(onWorker, std::vector<bool>{true});
    worker.run([&] { info.reset(); });
}

} // namespace
