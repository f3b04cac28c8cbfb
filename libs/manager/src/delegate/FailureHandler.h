#pragma once
// The failure callback of an awaited operation: a result handler of error codes whose
// handle1 records the code (see ResultHandler). Owned by the waiting function, on its thread.

#include "ErrorID.h"
#include "delegate/ResultHandler.h"

namespace test {

class FailureHandler : public ResultHandler<hx::ErrorID, hx::ErrorID, hx::ErrorID, hx::ErrorID> {
public:
    void handle1(const hx::ErrorID& error) override { ResultHandler::handle1(error); }
};

} // namespace test
