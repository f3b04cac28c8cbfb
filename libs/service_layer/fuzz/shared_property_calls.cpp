// Requests to a shared-property home as peers and local writers send them, run through its
// type record as its RPC server runs received calls: change sets with names and content types
// of any bytes, clears, life-time requests, save, load and remove requests, change and clear
// events, answers with unregistered ids and channel losses. Whatever they are, every slot keeps an XML name and a
// known content type; a channel that is no writer changes no slot; no peer changes the life
// time or reaches the stores.
//
// Input: a sequence of calls, each an opcode byte, a channel byte and the call's fields (texts
// with a length byte, numbers as 4 little-endian bytes); a field cut short reads as zeros.
#include "FuzzBytes.h"
#include "RawCall.h"
#include "depreciated/messaging/SharedPropertyServer.h"

#include "presentation/SerializationContextScopes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace service::messaging;

namespace {

// The writer the home allows; the other peer channels are strangers.
constexpr int kWriterChannel = 11;

class CallBytes : public fuzz_support::FuzzBytes {
public:
    using FuzzBytes::FuzzBytes;
    SlotMap changes()
    {
        SlotMap set;
        for (uint8_t count = byte() % 4; count > 0; --count) {
            const std::string name = text();
            const auto type = static_cast<DataFormat::DataFormatTypes>(number() % 6);
            const std::string first = text(), second = text();
            set[name] = SlotValue(type, SlotBlocks(hx::mem::MemoryAtomList(first.data(), uint32_t(first.size())),
                                                   hx::mem::MemoryAtomList(second.data(), uint32_t(second.size()))));
        }
        return set;
    }
};

// -2 is this process; 10 to 12 are peers.
int channelOf(uint8_t byte) { return byte % 4 == 0 ? -2 : 9 + byte % 4; }

void apply(SharedPropertyServer& home, CallBytes& in, int channel)
{
    const sl::CallerChannelScope caller(channel);
    int call = in.byte() % 10;
    // The stores of this process are not the fuzzer's to write: its own persistence calls
    // become change sets.
    if (channel < 0 && call >= 3 && call <= 5)
        call = 0;
    switch (call) {
    case 0:
        fuzz_support::rawCall(home, "SetSlotsRequest", in.number(), in.changes());
        break;
    case 1:
        fuzz_support::rawCall(home, "ClearRequest");
        break;
    case 2:
        fuzz_support::rawCall(home, "configureLifeTimeRequest", bool(in.byte() & 1));
        break;
    case 3:
        fuzz_support::rawCall(home, "saveRequest", in.number(), static_cast<PersistenceOptions>(in.number()));
        break;
    case 4:
        fuzz_support::rawCall(home, "loadRequest", in.number(), static_cast<PersistenceOptions>(in.number()),
                              bool(in.byte() & 1));
        break;
    case 5:
        fuzz_support::rawCall(home, "removeRequest", in.number(), static_cast<PersistenceOptions>(in.number()));
        break;
    case 6:
        fuzz_support::rawCall(home, "OnSetSlotResponse", in.number(), static_cast<hx::ErrorID>(in.number()));
        fuzz_support::rawCall(home, "onIoResponse", in.number(), static_cast<hx::ErrorID>(in.number()));
        break;
    case 7:
        fuzz_support::rawCall(home, "OnSetSlotsEvent", in.changes());
        break;
    case 8:
        fuzz_support::rawCall(home, "OnClearEvent");
        break;
    default:
        home.onSubscriberDisconnected(channel, static_cast<hx::ErrorID>(in.number()));
        break;
    }
}

std::string printed(const SlotMap& slots)
{
    std::string out;
    for (const auto& [name, value] : slots) {
        std::string first, second;
        value.second.first.peek(first);
        value.second.second.peek(second);
        out += name + '\0' + std::to_string(value.first) + '\0' + first + '\0' + second + '\n';
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A home made by this process and not placed on a server: what it sends goes nowhere.
    SmartPtr<SharedPropertyServer> home(new SharedPropertyServer("fuzzprops"));
    home->allowWriter(kWriterChannel);
    CallBytes in(data, size);
    while (!in.done()) {
        const int channel = channelOf(in.byte());
        const std::string before = printed(home->slotsSnapshot());
        const bool stayed = home->isStayingAlive();
        apply(*home, in, channel);
        const SlotMap after = home->slotsSnapshot();
        if (!isWellFormed(after))
            std::abort();
        if (channel >= 0 && home->isStayingAlive() != stayed)
            std::abort();
        if (channel >= 0 && channel != kWriterChannel && printed(after) != before)
            std::abort();
    }
    return 0;
}
