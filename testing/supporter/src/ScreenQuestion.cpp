#include "ScreenQuestion.h"

#include <utility>

namespace scripted_supporter {
namespace {

// The session's own question to its first customer reaches the supporter's chat within this time,
// however busy the machine.
constexpr std::chrono::seconds cQuestionWait(60);

} // namespace

ScreenQuestion::ScreenQuestion(Session session, Supporter supporter, std::chrono::seconds personWait)
    : mSession(std::move(session)), mSupporter(std::move(supporter)), mPersonWait(personWait)
{
}

std::string ScreenQuestion::askUntilShown()
{
    if (readOnWorker(mSession.customer).empty())
        return "no customer in the session";
    const std::function<bool()> presenting = [this] { return customerPresents(); };
    const std::function<int()>& refused = mSession.refusals;
    if (!mSupporter.within(cQuestionWait, [&] { return presenting() || mSession.questions() > 0; })) {
        askCustomer();
        mSupporter.note("screen-asked");
    } else {
        mSupporter.note("screen-asked by the session");
        mSupporter.within(mPersonWait, [&] { return presenting() || refused() > 0; });
        if (!readOnWorker(presenting) && readOnWorker(refused) > 0) {
            askCustomer();
            mSupporter.note("screen-asked again");
        }
    }
    const int refusedBefore = readOnWorker(refused);
    if (!mSupporter.within(mPersonWait, [&] { return presenting() || refused() > refusedBefore; }) ||
        !readOnWorker(presenting))
        return "the customer did not show his screen";
    mSupporter.note("screen-granted");
    return std::string();
}

bool ScreenQuestion::customerPresents() const
{
    const std::string customer = mSession.customer();
    return !customer.empty() && mSession.presenter() == customer;
}

void ScreenQuestion::askCustomer()
{
    mSupporter.onWorker([this] { mSession.ask(mSession.customer()); });
}

} // namespace scripted_supporter
