// A managed process's output log, output chunk and state snapshot as a peer may send them, read
// from JSON: a read either throws and leaves the value as it was, or gives a value that writes
// and reads back equal, whose chunks are filed under their own numbers. Never a crash.
#include "remote_process/ProcessOutput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    service::Output log;
    log.add(StdOut, "kept");
    if (service::readMessageHolding(text, log)) {
        for (const auto& [number, chunk] : log)
            if (number != chunk.index)
                std::abort();
        service::Output again;
        if (!service::readMessageHolding(service::messageHolding(log), again) || !again.equals(log))
            std::abort();
    } else if (log.number_lines() != 1 || log.at(0).text != "kept") {
        std::abort();
    }

    service::SingleOutput chunk{5, ErrOut, "kept"};
    if (!service::readMessageHolding(text, chunk) && !chunk.equals({5, ErrOut, "kept"}))
        std::abort();

    service::PsState state;
    state.exitCode = 7;
    if (service::readMessageHolding(text, state)) {
        service::PsState again;
        if (!service::readMessageHolding(service::messageHolding(state), again) || !(again == state))
            std::abort();
    } else if (state.exitCode != 7) {
        std::abort();
    }
    return 0;
}
