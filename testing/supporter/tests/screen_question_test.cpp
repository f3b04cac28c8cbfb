// Whom the supporter asks for the screen: the customer as the session has him at the moment,
// also when his program was killed and he came back under a new identity while the supporter
// waited.
#include "ScreenQuestion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using scripted_supporter::ScreenQuestion;
using Lines = std::vector<std::string>;

namespace {

// A session whose customer "first" is replaced by "again" at the fifth look: his program was
// killed and started again, and rejoined the case by itself. A question put to the customer of
// the moment is agreed at once; one to a customer who is gone gets no answer, and the session's
// own question to him runs out once he is gone.
class RejoiningCustomer {
public:
    explicit RejoiningCustomer(bool sessionAsks) : mQuestions(sessionAsks ? 1 : 0) {}

    ScreenQuestion::Session session()
    {
        return {[this] { return mCustomer; }, [this] { return mPresenter; }, [this] { return mQuestions; },
                [this] { return mRefusals; },
                [this](const std::string& customer) {
                    asked.push_back(customer);
                    if (customer == mCustomer)
                        mPresenter = customer;
                }};
    }
    // Looks at the condition once for each second of the time, the world moving on in between.
    ScreenQuestion::Supporter supporter()
    {
        return {[](const std::function<void()>& work) { work(); },
                [this](std::chrono::seconds time, const std::function<bool()>& condition) {
                    for (auto second = time.count(); second > 0; --second, moveOn())
                        if (condition())
                            return true;
                    return condition();
                },
                [this](const std::string& event) { noted.push_back(event); }};
    }

    Lines asked;
    Lines noted;

private:
    void moveOn()
    {
        if (++mLooks != 5)
            return;
        mCustomer = "again";
        mRefusals += mQuestions;
    }

    std::string mCustomer = "first";
    std::string mPresenter;
    const int mQuestions;
    int mRefusals = 0;
    int mLooks = 0;
};

TEST(ScreenQuestion, TheCustomerWhoRejoinedWhileTheSupporterWaitedIsAsked)
{
    const struct {
        bool sessionAsks;
        Lines noted;
    } cases[] = {
        // No question of the session came; the supporter asks once his wait for it is over.
        {false, {"screen-asked", "screen-granted"}},
        // The session's question to the first customer ran out when he was gone.
        {true, {"screen-asked by the session", "screen-asked again", "screen-granted"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.sessionAsks ? "the session asked" : "the session did not ask");
        RejoiningCustomer world(each.sessionAsks);
        ScreenQuestion question(world.session(), world.supporter(), std::chrono::seconds(900));
        EXPECT_EQ(question.askUntilShown(), "");
        EXPECT_EQ(world.asked, Lines{"again"});
        EXPECT_EQ(world.noted, each.noted);
    }
}

} // namespace
