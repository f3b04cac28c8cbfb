#pragma once
// The real execute service, which can also answer as it does once another process has taken the
// id of a program whose end it collected: the program's start then reports the id of a process
// that runs, this test's own, and the service keeps the program's end under that id.

#include "service/private/ExecuteServiceImpl.h"

#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

namespace test_support {

class IdTakingExecuteService : public ::service::ExecuteServiceImpl {
public:
    void run(const std::string& program, const std::vector<std::string>& arguments,
             hx::threading::APPLICATION_CREATION_FLAGS flags, const Started& started) override
    {
        if (!idTakenAfterEnd)
            return ExecuteServiceImpl::run(program, arguments, flags, started);
        ExecuteServiceImpl::run(program, arguments, flags, [this, started](hx::ErrorID code, long processId) {
            startedProgram = processId;
            started(code, code == hx::NoError ? takenId : processId);
        });
    }
    bool exitCodeOf(long processId, int* code) override
    {
        const bool taken = idTakenAfterEnd && processId == takenId;
        return ExecuteServiceImpl::exitCodeOf(taken ? startedProgram.load() : processId, code);
    }

    std::atomic<bool> idTakenAfterEnd{false};

private:
    const long takenId = ::getpid();
    std::atomic<long> startedProgram{-1};
};

} // namespace test_support
