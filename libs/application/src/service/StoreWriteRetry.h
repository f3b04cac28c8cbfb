#pragma once
// The retry of a write that the server's key-value store timed out on. Such a store may take
// the write a moment later; its pause starts anew only once the store took a whole push: a push
// of several calls that the store took only in part (a record's write beside the registration of
// its expiring keys, an entry beside its logoff action) does not show that the store is well
// again.

#include "time/RetryBackOff.h"

#include <memory>

namespace application::service {

class StoreWriteRetry : public hx::time::RetryBackOff {
public:
    using RetryBackOff::RetryBackOff;

    // The calls of one push that the store has not taken yet, shared by their answers.
    using Push = std::shared_ptr<int>;
    static Push push(int calls) { return std::make_shared<int>(calls); }
    // The store took one call of the push; once it took them all, the next time-out waits the
    // first pause again.
    void taken(const Push& push)
    {
        if (--*push == 0)
            resetPause();
    }
};

} // namespace application::service
