/*
 * Runs, drops or boxes a queue entry, telling a boxed call from one held in place by comparing its
 * run function with runBoxed.
 */
#include "threading/QueuedCall.h"

#include "delegate/QueuedCalls.h"

namespace hx::threading {
namespace {

// A callable held in place, boxed for a caller that takes calls off the queue itself.
class InPlaceCallBox : public delegate::Foo_w_ArgsBase {
public:
    explicit InPlaceCallBox(QueuedCall&& call) : mCall(std::move(call)) {}
    void deliver() const override { mCall.run(); }

private:
    // Mutable because deliver is const while run is not.
    mutable QueuedCall mCall;
};

} // namespace

QueuedCall::QueuedCall(Call call) : mRun(&runBoxed)
{
    new (mStorage) Call(std::move(call));
}

void QueuedCall::runBoxed(void* storage)
{
    delegate::Foo_w_ArgsBase& call = **std::launder(reinterpret_cast<Call*>(storage));
    try {
        call.deliver();
    } catch (...) {
        call.tryDecrementConfirmation();
        throw;
    }
    call.tryDecrementConfirmation();
}

void QueuedCall::dropUnrun()
{
    // A callable held in place has no confirmation to give back.
    if (isBoxed())
        boxed()->tryDecrementConfirmation();
}

QueuedCall::Call QueuedCall::takeBoxed() &&
{
    if (isBoxed())
        return std::move(boxed());
    if (!mRun)
        return Call();
    // The move nulls mRun, so a second take answers an empty call.
    return Call(new InPlaceCallBox(std::move(*this)));
}

} // namespace hx::threading
