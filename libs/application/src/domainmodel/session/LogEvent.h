#pragma once
// One event for the log of a support session: its event number and the texts that fill the
// number's text, in placeholder order. A plain value, copied to receivers on other threads and
// sent between the copies of a session. Sender, time and session travel with whatever carries
// the event.
//
// Every event number of the vocabulary below has a fixed German text with numbered
// placeholders ("%0" or "%1" for the first text given); all but 54 have a name, which is
// what the stream operators write and read. The tables are built while the library loads and
// are read-only afterwards, so any thread may use them.

#include "EnumNames.h"
#include "Reflection.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class QString;

namespace application::dm {

// The number of a session-log event. Any 32-bit number is one: a number sent by a peer keeps
// its value and shows the text for unknown events. A class over the number rather than an
// enumeration, so that a plain number converts wherever events are built or listed: a list
// written {38} holds the one event 38, not 38 events.
class LogID {
public:
    constexpr LogID(int32_t value = 0) noexcept : mValue(value) {}
    constexpr operator int32_t() const noexcept { return mValue; }

private:
    int32_t mValue;
};

inline constexpr LogID LOG_FILE_TRANSFER_UPLOAD_START{0};
inline constexpr LogID LOG_FILE_TRANSFER_DOWNLOAD_START{1};
inline constexpr LogID LOG_FILE_TRANSFER_FINISHED{2};
inline constexpr LogID LOG_FILE_TRANSFER_FINISHED_W_ERROR{3};
inline constexpr LogID LOG_SESSION_START{4};
inline constexpr LogID LOG_SESSION_CLOSE{5};
inline constexpr LogID LOG_SESSION_PARTICIPANT_ADDED{6};
inline constexpr LogID LOG_SESSION_PARTICIPANT_LEFT_NEW_CASE{7};
inline constexpr LogID LOG_SESSION_PARTICIPANT_LEFT{8};
inline constexpr LogID LOG_SESSION_PARTICIPANT_KICK{9};
inline constexpr LogID LOG_SESSION_PARTICIPANT_ACCEPTED_AGB{10};
inline constexpr LogID LOG_SESSION_REQUEST_SUPPORTER{11};
inline constexpr LogID LOG_SESSION_REQUEST_SUPPORTER_DENIED_CANCELED{12};
inline constexpr LogID LOG_SESSION_REQUEST_SUPPORTER_DENIED_TIMED_OUT{13};
inline constexpr LogID LOG_SESSION_RH_ACCESS_REQUEST{16};
inline constexpr LogID LOG_SESSION_PRESENT_REQUEST{17};
inline constexpr LogID LOG_SESSION_PRESENT_START{18};
inline constexpr LogID LOG_SESSION_PRESENT_DENIED{19};
inline constexpr LogID LOG_SESSION_PRESENT_ACCEPTED{20};
inline constexpr LogID LOG_SESSION_PRESENT_TIMEOUT{21};
inline constexpr LogID LOG_SESSION_PRESENT_STOP{22};
inline constexpr LogID LOG_SESSION_CONTROL_START{23};
inline constexpr LogID LOG_SESSION_CONTROL_STOP{24};
inline constexpr LogID LOG_SESSION_CONTROL_STOP_OF_OTHER{25};
inline constexpr LogID LOG_SESSION_CONTROL_EMERGENCY_STOP{26};
inline constexpr LogID LOG_SESSION_SYSTEM_INFO_START_BY_OWNER{27};
inline constexpr LogID LOG_SESSION_SYSTEM_INFO_START_BY_PARTICIPANT{28};
inline constexpr LogID LOG_SESSION_SYSTEM_INFO_FINISH{29};
inline constexpr LogID LOG_SESSION_SYSTEM_INFO_FINISH_W_ERROR{30};
inline constexpr LogID LOG_SESSION_TLX_START{31};
inline constexpr LogID LOG_SESSION_TLX_SUCCESS{32};
inline constexpr LogID LOG_SESSION_TLX_FAILURE{33};
inline constexpr LogID LOG_SESSION_INSTALL_RH_START{34};
inline constexpr LogID LOG_SESSION_INSTALL_RH_SUCCESS{35};
inline constexpr LogID LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTER{36};
inline constexpr LogID LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTED{37};
inline constexpr LogID LOG_SESSION_INSTALL_RH_COULD_NOT_DOWNLOAD{38};
inline constexpr LogID LOG_SESSION_INSTALL_RH_COULD_NOT_RUN{39};
inline constexpr LogID LOG_RECORDING_STARTED{40};
inline constexpr LogID LOG_RECORDING_STOPPED{41};
inline constexpr LogID LOG_RECORDING_PAUSED{42};
inline constexpr LogID LOG_RECORDING_CONTINUE{43};
inline constexpr LogID LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT{44};
inline constexpr LogID LOG_SESSION_PRESENTER_DISCONNECTED_LOGGED_OFF{45};
inline constexpr LogID LOG_SESSION_PRESENTER_DISCONNECTED_CONNECTION{46};
inline constexpr LogID LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_LOGIN_SCREEN{47};
inline constexpr LogID LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_SECURITY_SCREEN{48};
inline constexpr LogID LOG_TOOL_DEPLOY_START{49};
inline constexpr LogID LOG_TOOL_DEPLOY_REQUEST{50};
inline constexpr LogID LOG_TOOL_DEPLOY_REQUEST_CONFIRMED{51};
inline constexpr LogID LOG_TOOL_DEPLOY_SUCCESS{52};
inline constexpr LogID LOG_TOOL_DEPLOY_FAILURE{53};
// Has a text but no name: it prints as an unknown number and cannot be read by name.
inline constexpr LogID LOG_TOOL_DEPLOY_DOWNLOAD_SUCCESS{54};

// The German text of the event, placeholders unfilled; for a number without text, one that
// names the number (as unsigned 32-bit) and asks for an update of the module.
QString getLogTextByID(LogID id);

// The name table of the events.
const hx::EnumNames& enumNames(LogID);
HX_ENUM_STREAM_OPERATORS(LogID)

struct LogEvent {
    LogID id = 0;
    // The texts for the placeholders, in placeholder order; may be empty.
    std::vector<std::string> parameters;

    // The number, then the texts as one array of strings.
    void serialize(sl::Message& message) const;
    // Reads both or, when the message throws, leaves the event unchanged.
    void deserialize(sl::Message& message);
};

} // namespace application::dm

namespace sl::reflection {

// An event number travels as the signed 32-bit integer, like an enumeration.
template <> struct Coder<application::dm::LogID> {
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return describe<P>(nullptr, nullptr, nullptr, "enum", "xs:int", nullptr,
                           TypeInfo::IS_ENUM | TypeInfo::IS_INTRINSINC | flags);
    }
    static void write(Message& message, const application::dm::LogID* value) { message.WriteSignedInt(*value); }
    static void* read(application::dm::LogID* value, Message& message)
    {
        int number = *value;
        message.ReadSignedInt(number);
        *value = number;
        return value;
    }
};

} // namespace sl::reflection
