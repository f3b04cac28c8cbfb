#pragma once
// The values in which a managed child process's output and state travel between the wrapper
// that owns the process and the endpoints of other processes that watch it: the numbered log
// of output chunks, one chunk, and a snapshot of the process's state, with the printable names
// of the channel and of Qt's process state and exit status. Each record writes itself as one
// complex value of the version "1.0" (a chunk under the same name "Output" as the log); a
// reader accepts any version and throws (std::runtime_error) on a name it does not know.
// Plain values, used on one thread at a time.

#include "EnumNames.h"
#include "ErrorID.h"

#include <QProcess>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace sl {
class Message;
}

// Where a chunk came from; only the two output channels produce chunks.
enum ChannelType : uint32_t { Input = 0, StdOut = 1, ErrOut = 2, DbgOut = 3 };

const hx::EnumNames& enumNames(ChannelType);
const hx::EnumNames& enumNames(QProcess::ProcessState);
const hx::EnumNames& enumNames(QProcess::ExitStatus);
HX_ENUM_STREAM_OPERATORS(ChannelType)
HX_ENUM_STREAM_OPERATORS(QProcess::ProcessState)
HX_ENUM_STREAM_OPERATORS(QProcess::ExitStatus)

namespace service {

// The result code of a process object's error kind; a crash counts as a failed execution.
hx::ErrorID translate(QProcess::ProcessError error);

struct SingleOutput {
    uint32_t index = 0;
    ChannelType channel = StdOut;
    std::string text;

    bool equals(const SingleOutput& other) const;
    void serialize(sl::Message& message) const;
    void deserialize(sl::Message& message);
};

// Chunks by number, one unbroken run: numbers are handed out consecutively and only the oldest
// chunks are ever dropped.
class Output {
public:
    using Entries = std::map<uint32_t, SingleOutput>;
    static constexpr uint32_t cNone = 0xFFFFFFFFu;
    // The bytes a kept log holds at most beside its chunk bound: a child that writes fast
    // fills chunks as large as its output pipe.
    static constexpr uint64_t cMaxBytes = 128u << 20;

    static std::string version() { return "1.0"; }

    // The number the next chunk gets: 0 for an empty log, else one above the highest.
    uint32_t next() const;
    // Files the text as the next chunk; answers its number.
    uint32_t add(ChannelType channel, std::string text);
    // The chunks numbered first to last, both included; cNone as last reaches the newest.
    Output subout(uint32_t first, uint32_t last) const;
    // Keeps the newest maxChunks chunks, and of them drops the oldest while they hold more
    // than maxBytes; the newest chunk stays whatever its size.
    void trim(uint32_t maxChunks, uint64_t maxBytes = UINT64_MAX);
    // The bytes of all texts held.
    uint64_t bytes() const { return mBytes; }
    uint32_t first() const;
    uint32_t current() const;
    uint32_t number_lines() const { return static_cast<uint32_t>(mEntries.size()); }
    bool empty() const { return mEntries.empty(); }
    Entries::const_iterator begin() const { return mEntries.begin(); }
    Entries::const_iterator end() const { return mEntries.end(); }
    const SingleOutput& at(uint32_t number) const { return mEntries.at(number); }
    bool equals(const Output& other) const;

    // Files a chunk received from elsewhere under its own number; a number already held keeps
    // its chunk.
    void insert(SingleOutput chunk);
    // Takes over the other log's chunks without copying their texts; a number already held
    // keeps its chunk (and stays in the other log).
    void merge(Output& other);

    void serialize(sl::Message& message) const;
    // Pairs with a number already read keep the first.
    void deserialize(sl::Message& message);

    // The texts in number order, glued together.
    std::ostream& operator<<(std::ostream& os) const;

private:
    static uint64_t bytesOf(const Entries& entries);

    Entries mEntries;
    uint64_t mBytes = 0;
};

std::ostream& operator<<(std::ostream& os, const Output& output);

struct PsState {
    PsState() = default;
    // A snapshot of the process now.
    explicit PsState(const boost::shared_ptr<QProcess>& process);

    hx::ErrorID error = hx::NoError;
    QProcess::ProcessState state = QProcess::NotRunning;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int32_t exitCode = 0;

    bool operator==(const PsState& other) const;
    void serialize(sl::Message& message) const;
    void deserialize(sl::Message& message);
};

// The compact JSON text of a message holding the one value.
template <class T> std::string messageHolding(const T& value);
extern template std::string messageHolding<Output>(const Output&);
extern template std::string messageHolding<PsState>(const PsState&);
// Reads the value from such a text; false when the text is no message of it.
template <class T> bool readMessageHolding(const std::string& json, T& value);
extern template bool readMessageHolding<Output>(const std::string&, Output&);
extern template bool readMessageHolding<SingleOutput>(const std::string&, SingleOutput&);
extern template bool readMessageHolding<PsState>(const std::string&, PsState&);
// Reads the value at the read position of a parsed message, such as an answer's result array;
// false when it is no such value, and the value stays as it was.
template <class T> bool readHeldValue(sl::Message& message, T& value);
extern template bool readHeldValue<Output>(sl::Message&, Output&);
extern template bool readHeldValue<PsState>(sl::Message&, PsState&);

} // namespace service
