// Received JSON texts: the envelope's named members are looked at as the JSON-RPC layer does,
// and the positional arrays are read by a script of readers and brackets. Failures are the
// exceptions the decoding layer catches; nothing faults or runs away.
#include "MessageReadScript.h"
#include "presentation/JsonMessage.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz_support::ScriptedInput input = fuzz_support::SplitInput(data, size);
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    message->reset(input.text);
    fuzz_support::ReadScript(*message).run(input.script);
    try {
        if (message->hasRdValue("id")) {
            message->StartReadVariantArrayFromObj("id");
            fuzz_support::ReadScript(*message).run(input.script);
            message->StopReadVariantArrayFromObj();
        }
        std::string method;
        message->ReadStringFromObj("method", method);
        if (message->hasRdValue("params")) {
            SmartPtr<sl::JsonMessage> arguments(new sl::JsonMessage);
            arguments->reset(message->rdValueAsCompactString("params"));
            fuzz_support::ReadScript(*arguments).run(input.script);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
