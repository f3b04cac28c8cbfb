#pragma once
// The texts and property bits that file streams (and the clipboard transfers) put into their
// events, and the stream mode texts of the stream clients.

#include <cstdint>
#include <string>

namespace service::events {

constexpr const char* completedEvent = "complete";
constexpr const char* cancelEvent = "cancel";
constexpr const char* openRdEvent = "open4read";
constexpr const char* openWrEvent = "open4write";
constexpr const char* openRdWrEvent = "open4readwrite";
constexpr const char* closeEvent = "close";
constexpr const char* truncateEvent = "truncate";
constexpr const char* ioErrorEvent = "ioError";
constexpr const char* ioReadErrorEvent = "ioReadError";
constexpr const char* fileListEvent = "directoryListing";
constexpr const char* selectMultipleEvent = "selectMultiple";
constexpr const char* selectEvent = "select";
constexpr const char* outputProgressEvent = "outputProgress";
constexpr const char* progressEvent = "progress";

// Property bits of read and progress events; they travel as one int.
enum EVENT_PROPERTIES : int32_t {
    NO_PROPERTIES = 0,
    // The bytes start the block: a cache drops what it held for it first.
    BLOCK_START = 1,
    // The block is complete (read), or the write request is done (progress).
    LAST_PIECE = 2,
    // Ends the request like LAST_PIECE when the receiver decides whether the event is final.
    ENDS_REQUEST = 4,
    // Served from a read cache: a receiver with a cache only refreshes the block's use time.
    FROM_CACHE = 8,
};

// Whether the event ends the request it answers.
inline bool isFinal(int properties)
{
    return (properties & (LAST_PIECE | ENDS_REQUEST)) != 0;
}

} // namespace service::events

namespace service::block_device {

// The access mode of a stream mode text: "read" 1, "write" 14, "update" 7, "append" 6,
// anything else 0.
struct StreamMode {
    static int32_t accessMode(const std::string& mode);
};

} // namespace service::block_device
