// Name-resolution calls from fuzz-chosen channels: registration events and responses, route
// updates and timing answers, in any order and with any names. Whatever arrives: nothing
// crashes, a channel is granted exactly when both of its registrations are answered with 0,
// and every route kept is a path of registered names.
#include "rpc/NameResolution.h"
#include "support/RemotableTestClasses.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        __builtin_trap();
    }
}

// Reads the fuzz bytes as a sequence of small choices and names.
class Choices {
public:
    Choices(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool more() const { return mAt < mSize; }
    unsigned next() { return mAt < mSize ? mData[mAt++] : 0; }
    std::string name()
    {
        static const char alphabet[] = "AB/~<_";
        std::string text;
        for (unsigned length = next() % 6; length > 0; --length)
            text += alphabet[next() % (sizeof alphabet - 1)];
        return text;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    test_support::RecordingServer server("N", 3);
    sl::NameResolution& names = *server->getNameResolution();
    Choices choices(data, size);
    for (int step = 0; step < 64 && choices.more(); ++step) {
        const int channel = server.channel(choices.next() % 3).id();
        test_support::Receiving receiving(server.server(), channel);
        switch (choices.next() % 4) {
        case 0:
            names.OnRegistrationEvent(choices.name(), choices.next() & 1);
            break;
        case 1:
            names.OnRegistrationResponse(choices.next() & 1 ? names.getNetworkAddress() : choices.name(),
                                         choices.next() & 1 ? hx::NoError : hx::sl_RpcServerNameAlreadyInUse);
            break;
        case 2: {
            std::vector<std::string> removed(choices.next() % 3);
            for (std::string& old : removed)
                old = choices.name();
            sl::NameResolution::RouteList added(choices.next() % 3);
            for (auto& route : added)
                route = {choices.name(), static_cast<bool>(choices.next() & 1)};
            names.OnUpdateRouteEvent(removed, added);
            break;
        }
        default:
            names.onTimingResponse({choices.name(), "2026-12-14T12:00:00.000Z"});
            break;
        }
    }
    for (int index = 0; index < 3; ++index) {
        const int channel = server.channel(index).id();
        const sl::NameResolution::DescriptionPtr description = names.getChannelDescr(channel);
        const bool answered = description && description->mOwnRegistration == hx::NoError &&
                              description->mPeerRegistration == hx::NoError;
        check(names.isChannelGranted(channel) == answered, "granted without both registrations");
        check((server->channelState(channel) == 3) == answered, "channel state 3 without both registrations");
        if (description)
            for (const auto& route : description->mRoutes)
                check(sl::NameResolution::isValidNodePath(route.first, false), "a route that is no path was kept");
    }
    return 0;
}
