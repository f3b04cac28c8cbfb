#pragma once
// The serializable record of one channel's connection parameters: how the channel reaches its
// peer, session and server, the local side, the login and the network route. Part of the
// connectivity library's interface; the client's own connection road does not create one.
// The record takes no lock of its own: an owner that shares it between threads guards it
// through the Lockable base.
//
// The login password travels in clear in the serialized form; the record must not be stored
// or sent to a peer. The log form never shows it.

#include "EnumNames.h"
#include "presentation/ISerializable.h"
#include "threading/Locks.h"
#include "transport/detection/Route.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace sl {

class CONNECTION_SETTINGS : public hx::threading::Lockable, public ISerializable {
public:
    enum CHANNEL_ACCESS_TYPE : int32_t {
        INTERNET_CONNECTION = 0,
        LOCAL_NETWORK_CONNECTION = 1,
        LOCAL_FLASH_CONNECTION = 2,
        LOCAL_IPC_CONNECTION = 3,
        GLOBAL_IPC_CONNECTION = 4,
        ACCESS_UNKNOWN = 6,
        NUMBER_CHANNEL_ACCESS_TYPES = 7,
    };

    // How often InitializeFromCommandLine ran; the option is registered by the first call.
    static int clRegisteredInstances;

    ~CONNECTION_SETTINGS() override;

    // Registers the option "ConnectionSettings" on the process's command line at the first
    // call, then tells whether the given occurrence (from 0) of it was given. When it was, the
    // channel access type becomes INTERNET_CONNECTION; the option's values are not applied.
    bool InitializeFromCommandLine(int occurrence);

    // Every member but the route's last error; of the route its mode, proxy and URL.
    bool operator==(const CONNECTION_SETTINGS& other) const;

    // The scalar members and texts in declaration order; the route is not serialized.
    void serialize(Message& message) const override;
    // Reads what serialize writes; a reader exception passes on and leaves the record unchanged.
    ISerializable* deserialize(Message& message) override;

    CHANNEL_ACCESS_TYPE mChannelAccessType = ACCESS_UNKNOWN;
    std::string mLoginName;
    std::string mLoginPassword;
    int32_t mSessionIdType = 0;
    std::string mPredefSessionId;
    std::string mLocalVersion;
    std::string mSystemInfo;
    int32_t mRole = 0;
    int32_t mApplicationId = 0;
    std::string mSessionId;
    int64_t mServerId = 0;
    Route mNetworkSettings;
    // Kept for the record's stored layout: compared, never serialized or printed.
    uint8_t mReservedFlag = 0;
    std::array<std::vector<uint8_t>, 3> mReservedBytes;
};

const hx::EnumNames& enumNames(CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE);
HX_ENUM_STREAM_OPERATORS(CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE)

// One labelled line per item for the log; the password shows as "(removed)".
std::ostream& operator<<(std::ostream& os, const CONNECTION_SETTINGS& settings);

} // namespace sl
