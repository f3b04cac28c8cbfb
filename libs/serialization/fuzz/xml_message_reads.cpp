// Received XML messages: a text from a peer is loaded with a binary appendix and read by a
// script of readers and brackets; counts and sizes in the text never lead outside what is
// present, and nothing faults or runs away.
#include "MessageReadScript.h"
#include "presentation/XmlMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz_support::ScriptedInput input = fuzz_support::SplitInput(data, size);
    SmartPtr<sl::XmlMessage> message(new sl::XmlMessage);
    // The script's own bytes serve as the binary appendix.
    message->Initialize(input.text.c_str(),
                        hx::mem::MemoryAtomList(input.script.data(), static_cast<uint32_t>(input.script.size())));
    while (message->HasUnparsedCommands()) {
        sl::Message::ReadCommand command(*message);
        fuzz_support::ReadScript(*message).run(input.script);
    }
    fuzz_support::ReadScript(*message).run(input.script);
    return 0;
}
