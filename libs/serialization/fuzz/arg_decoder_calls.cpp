// Received JSON-RPC "params" texts decoded for a call: whatever the text, the call gets exactly
// one outcome: the target runs once, or the decoder refuses the parameters with 100002.
#include "presentation/ArgCoder.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Failures are kept as a list, not a flag, so that a second report or a wrong code stays visible
// to the final check.
struct Outcome {
    int targetCalls = 0;
    std::vector<hx::ErrorID> failures;
};

using Target = boost::function<void(int, const std::string&, const std::vector<int>&,
                                    const std::map<std::string, double>&, const sl::ArgDecoder::SuccessCallback&,
                                    const sl::ArgDecoder::FailureCallback&)>;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The decoder is built once and its target captures nothing, so the target reaches the present
    // input's counts through this static pointer.
    static Outcome* current = nullptr;
    static SmartPtr<sl::ArgDecoder> decoder(new sl::DecodeArgsAndInvokeOnRpc<Target>(
        Target([](int, const std::string&, const std::vector<int>&, const std::map<std::string, double>&,
                  const sl::ArgDecoder::SuccessCallback&, const sl::ArgDecoder::FailureCallback&) {
            ++current->targetCalls;
        })));
    Outcome outcome;
    // Must come before the decode, or the target would count into the previous input's destroyed
    // Outcome.
    current = &outcome;
    // The target never calls its success callback, so any success reported here aborts.
    sl::ArgDecoder::decodeAndInvokeOnRpc(
        std::string(reinterpret_cast<const char*>(data), size), [](const std::string&) { std::abort(); },
        [&outcome](hx::ErrorID code) { outcome.failures.push_back(code); }, decoder);
    const bool refused = outcome.failures == std::vector<hx::ErrorID>{hx::sl_DataContentError};
    // One call gives 1 + 0 and one refusal 0 + 1; a call plus a refusal gives 2. Two failures
    // still add 1, but then the list differs and refused is false.
    if (outcome.targetCalls + (outcome.failures.empty() ? 0 : 1) != 1 || (!outcome.failures.empty() && !refused))
        std::abort();
    return 0;
}
