// The joiner of asynchronous steps: one final callback after the last answer, the first
// failure's code when any step failed, the joiner released afterwards; a step bound with a
// warning counts as answered without its code; also with answers from pool threads, and with
// error-only strands settled by triggerUpdate on a later turn.
#include "delegate/QueuedCalls.h"
#include "domainmodel/SyncDO_Callbacks.h"
#include "support/Worker.h"
#include "threading/Posting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using application::dm::DomainObject;
using application::dm::SyncDO_Callbacks;

namespace {

// Tells the test when it is destroyed.
class Joiner : public SyncDO_Callbacks {
public:
    Joiner(const Success& onAllDone, const Failure& onFailed, bool* destroyed)
        : SyncDO_Callbacks(onAllDone, onFailed), mDestroyed(destroyed)
    {
    }
    ~Joiner() override { *mDestroyed = true; }

private:
    bool* mDestroyed;
};

class Obj : public DomainObject {
public:
    std::string getType() const override { return "Obj"; }
};

// A joiner that notes its final callback in finals.
Joiner* recordingJoiner(std::vector<std::string>& finals, bool& destroyed)
{
    return new Joiner([&finals] { finals.push_back("success"); },
                      [&finals](hx::ErrorID error) { finals.push_back("failure " + std::to_string(error)); },
                      &destroyed);
}

struct Steps {
    std::vector<int> answers; // 0 succeeds, else the step's error code
    std::vector<std::string> expected;
};

TEST(SyncCallbacks, FiresOnceAfterTheLastStepWithTheFirstError)
{
    const std::vector<Steps> cases = {
        {{5, 6}, {"failure 5"}},
        {{5, 0}, {"failure 5"}},
        {{0, 7, 0}, {"failure 7"}},
        {{0, 0, 0}, {"success"}},
    };
    for (const Steps& steps : cases) {
        std::vector<std::string> finals;
        bool destroyed = false;
        auto* joiner = recordingJoiner(finals, destroyed);
        std::vector<std::pair<boost::function<void()>, boost::function<void(hx::ErrorID)>>> bound;
        for (size_t i = 0; i < steps.answers.size(); ++i)
            bound.emplace_back(joiner->bindSuccess(), joiner->bindError());
        for (size_t i = 0; i < steps.answers.size(); ++i) {
            EXPECT_TRUE(finals.empty());
            EXPECT_FALSE(destroyed);
            if (steps.answers[i] == 0)
                bound[i].first();
            else
                bound[i].second(hx::ErrorID(steps.answers[i]));
        }
        EXPECT_EQ(finals, steps.expected);
        EXPECT_TRUE(destroyed);
    }
}

TEST(SyncCallbacks, AWarningStepsFailureIsDroppedButStillAwaited)
{
    // Each case: the answers of an error step and a warning step, in that order of binding.
    const std::vector<Steps> cases = {
        {{0, 9}, {"success"}},
        {{5, 9}, {"failure 5"}},
        {{0, 0}, {"success"}},
    };
    for (const Steps& steps : cases) {
        std::vector<std::string> finals;
        bool destroyed = false;
        auto* joiner = recordingJoiner(finals, destroyed);
        const auto errorStep = std::make_pair(joiner->bindSuccess(), joiner->bindError());
        const auto warningStep = std::make_pair(joiner->bindSuccess(), joiner->bindWarning());
        if (steps.answers[1] == 0)
            warningStep.first();
        else
            warningStep.second(hx::ErrorID(steps.answers[1]));
        EXPECT_TRUE(finals.empty()) << "the error step is still outstanding";
        if (steps.answers[0] == 0)
            errorStep.first();
        else
            errorStep.second(hx::ErrorID(steps.answers[0]));
        EXPECT_EQ(finals, steps.expected);
        EXPECT_TRUE(destroyed);
    }
}

TEST(SyncCallbacks, ObjectStepsHandTheirObjectOnAndEmptyCallbacksAreSkipped)
{
    std::vector<SmartPtr<DomainObject>> handed;
    bool destroyed = false;
    auto* joiner = new Joiner({}, {}, &destroyed); // no final callbacks at all
    const auto first = joiner->bindSuccess([&](const SmartPtr<DomainObject>& object) { handed.push_back(object); });
    const auto firstError = joiner->bindError();
    const auto second = joiner->bindSuccess(SyncDO_Callbacks::Found());
    const auto secondError = joiner->bindError();
    SmartPtr<DomainObject> object(new Obj);
    first(object);
    EXPECT_FALSE(destroyed);
    second(SmartPtr<DomainObject>());
    EXPECT_EQ(handed, std::vector<SmartPtr<DomainObject>>{object});
    EXPECT_TRUE(destroyed);
}

TEST(SyncCallbacks, ErrorOnlyStrandsJoinTheFirstNonZeroCodeAndTriggerUpdateNeverAnswersInside)
{
    const std::vector<Steps> cases = {
        {{}, {"success"}},
        {{0, 0}, {"success"}},
        {{0, 5, 6}, {"failure 5"}},
    };
    test_support::Worker worker;
    for (const Steps& steps : cases) {
        std::vector<std::string> finals;
        bool destroyed = false;
        std::vector<boost::function<void(hx::ErrorID)>> strands;
        worker.run([&] {
            auto* joiner = recordingJoiner(finals, destroyed);
            for (size_t i = 0; i < steps.answers.size(); ++i)
                strands.push_back(joiner->bindErrorOnly());
            joiner->triggerUpdate();
            EXPECT_TRUE(finals.empty()) << "answered inside triggerUpdate";
        });
        worker.run([] {});
        worker.run([&] {
            for (size_t i = 0; i < strands.size(); ++i) {
                EXPECT_TRUE(finals.empty()) << "with strands outstanding";
                strands[i](hx::ErrorID(steps.answers[i]));
            }
        });
        worker.run([] {});
        EXPECT_EQ(finals, steps.expected);
        EXPECT_TRUE(destroyed);
    }
}

TEST(SyncCallbacks, AnswersFromPoolThreadsFireTheFinalCallbackOnce)
{
    constexpr int cSteps = 64;
    std::atomic<int> successes{0}, failures{0};
    std::atomic<hx::ErrorID> reported{hx::ErrorID(0)};
    bool destroyed = false;
    auto* joiner = new Joiner([&] { ++successes; },
                              [&](hx::ErrorID error) {
                                  reported = error;
                                  ++failures;
                              },
                              &destroyed);
    std::vector<boost::function<void()>> calls;
    for (int i = 0; i < cSteps; ++i) {
        const auto success = joiner->bindSuccess();
        const auto failure = joiner->bindError();
        calls.push_back(i == 10 ? boost::function<void()>([failure] { failure(hx::sl_TimeOut); }) : success);
    }
    for (const auto& call : calls)
        hx::threading::post2pool(hx::delegate::makeFunctorBox(call));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (failures == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(reported, hx::sl_TimeOut);
}

} // namespace
