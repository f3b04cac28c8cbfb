#include "remote_process/ProcessOutput.h"

#include "Reflection.h"
#include "presentation/JsonMessage.h"
#include "presentation/Message.h"
#include "tools/TextConversion.h"

#include <ostream>
#include <stdexcept>
#include <utility>

const hx::EnumNames& enumNames(ChannelType)
{
    static const hx::EnumNames names("ChannelType",
                                     {{Input, "Input"}, {StdOut, "StdOut"}, {ErrOut, "ErrOut"}, {DbgOut, "DbgOut"}});
    return names;
}

// The names are the enumerators' own, without the class.
const hx::EnumNames& enumNames(QProcess::ProcessState)
{
    static const hx::EnumNames names("ProcessState", {{QProcess::NotRunning, "QProcess::NotRunning"},
                                                      {QProcess::Starting, "QProcess::Starting"},
                                                      {QProcess::Running, "QProcess::Running"}});
    return names;
}

const hx::EnumNames& enumNames(QProcess::ExitStatus)
{
    static const hx::EnumNames names(
        "ExitStatus", {{QProcess::NormalExit, "QProcess::NormalExit"}, {QProcess::CrashExit, "QProcess::CrashExit"}});
    return names;
}

namespace service {

namespace {

// The value whose name the text is, exactly; a record with any other word is refused whole.
template <class T> T processOutputNamed(const std::string& text)
{
    const std::optional<T> value = hx::readValue<T>(text);
    if (!value || hx::toString(*value) != text)
        throw std::runtime_error("unknown name '" + text + "'");
    return *value;
}

} // namespace

hx::ErrorID translate(QProcess::ProcessError error)
{
    switch (error) {
    case QProcess::FailedToStart:
    case QProcess::Crashed:
        return hx::hx_CouldNotExecuteProcess;
    case QProcess::Timedout:
        return hx::sl_TimeOut;
    case QProcess::ReadError:
        return hx::hx_CouldNotReadFile;
    case QProcess::WriteError:
        return hx::hx_CouldNotWriteFile;
    default:
        return hx::hx_UnknownOsError;
    }
}

bool SingleOutput::equals(const SingleOutput& other) const
{
    return index == other.index && channel == other.channel && text == other.text;
}

void SingleOutput::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "Output");
    message.WriteString(Output::version());
    message.WriteUnsignedInt(index);
    message.WriteString(hx::toString(channel));
    message.WriteString(text);
}

void SingleOutput::deserialize(sl::Message& message)
{
    std::string version, channelName;
    SingleOutput read;
    {
        sl::Message::ReadComplexType complex(message);
        message.ReadString(version);
        message.ReadUnsignedInt(read.index);
        message.ReadString(channelName);
        message.ReadString(read.text);
    }
    read.channel = processOutputNamed<ChannelType>(channelName);
    *this = std::move(read);
}

uint32_t Output::add(ChannelType channel, std::string text)
{
    const uint32_t number = next();
    mBytes += text.size();
    mEntries.emplace_hint(mEntries.end(), number, SingleOutput{number, channel, std::move(text)});
    return number;
}

uint32_t Output::next() const
{
    return mEntries.empty() ? 0 : mEntries.rbegin()->first + 1;
}

Output Output::subout(uint32_t first, uint32_t last) const
{
    Output part;
    // The map's range of a start above its end would be undefined.
    if (first <= last)
        part.mEntries.insert(mEntries.lower_bound(first), mEntries.upper_bound(last));
    part.mBytes = bytesOf(part.mEntries);
    return part;
}

void Output::trim(uint32_t maxChunks, uint64_t maxBytes)
{
    while (mEntries.size() > maxChunks || (mEntries.size() > 1 && mBytes > maxBytes)) {
        mBytes -= mEntries.begin()->second.text.size();
        mEntries.erase(mEntries.begin());
    }
}

uint64_t Output::bytesOf(const Entries& entries)
{
    uint64_t sum = 0;
    for (const auto& entry : entries)
        sum += entry.second.text.size();
    return sum;
}

uint32_t Output::first() const
{
    return mEntries.empty() ? cNone : mEntries.begin()->first;
}

uint32_t Output::current() const
{
    return mEntries.empty() ? cNone : mEntries.rbegin()->first;
}

bool Output::equals(const Output& other) const
{
    if (mEntries.size() != other.mEntries.size())
        return false;
    auto theirs = other.mEntries.begin();
    for (const auto& [number, chunk] : mEntries) {
        if (number != theirs->first || !chunk.equals(theirs->second))
            return false;
        ++theirs;
    }
    return true;
}

void Output::insert(SingleOutput chunk)
{
    const uint32_t number = chunk.index;
    const size_t size = chunk.text.size();
    if (mEntries.emplace(number, std::move(chunk)).second)
        mBytes += size;
}

void Output::merge(Output& other)
{
    const uint64_t offered = other.mBytes;
    mEntries.merge(other.mEntries);
    // Chunks under numbers held already stay in the other log; usually there are none.
    other.mBytes = bytesOf(other.mEntries);
    mBytes += offered - other.mBytes;
}

void Output::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "Output");
    message.WriteString(version());
    sl::RpcProperty<Entries>::serialize(message, const_cast<Entries*>(&mEntries));
}

void Output::deserialize(sl::Message& message)
{
    std::string readVersion;
    Entries read;
    {
        sl::Message::ReadComplexType complex(message);
        message.ReadString(readVersion);
        sl::RpcProperty<Entries>::deserialize(&read, message);
    }
    // A chunk filed under another number than its own would break every range read later.
    for (const auto& [number, chunk] : read)
        if (number != chunk.index)
            throw std::runtime_error("output chunk " + std::to_string(chunk.index) + " filed under " +
                                     std::to_string(number));
    mEntries.swap(read);
    mBytes = bytesOf(mEntries);
}

std::ostream& Output::operator<<(std::ostream& os) const
{
    for (const auto& entry : mEntries)
        os << entry.second.text;
    return os;
}

std::ostream& operator<<(std::ostream& os, const Output& output)
{
    return output.operator<<(os);
}

PsState::PsState(const boost::shared_ptr<QProcess>& process)
    : error(translate(process->error())), state(process->state()), exitStatus(process->exitStatus()),
      exitCode(process->exitCode())
{
}

bool PsState::operator==(const PsState& other) const
{
    return error == other.error && state == other.state && exitStatus == other.exitStatus &&
           exitCode == other.exitCode;
}

void PsState::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "PsState");
    message.WriteString(Output::version());
    message.WriteString(hx::toString(error));
    message.WriteString(hx::toString(state));
    message.WriteString(hx::toString(exitStatus));
    message.WriteSignedInt(exitCode);
}

void PsState::deserialize(sl::Message& message)
{
    std::string version, errorName, stateName, statusName;
    PsState read;
    {
        sl::Message::ReadComplexType complex(message);
        message.ReadString(version);
        message.ReadString(errorName);
        message.ReadString(stateName);
        message.ReadString(statusName);
        message.ReadSignedInt(read.exitCode);
    }
    read.error = processOutputNamed<hx::ErrorID>(errorName);
    read.state = processOutputNamed<QProcess::ProcessState>(stateName);
    read.exitStatus = processOutputNamed<QProcess::ExitStatus>(statusName);
    *this = read;
}

template <class T> std::string messageHolding(const T& value)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    value.serialize(*message);
    return message->asCompactString();
}
template std::string messageHolding<Output>(const Output&);
template std::string messageHolding<PsState>(const PsState&);

template <class T> bool readHeldValue(sl::Message& message, T& value)
{
    try {
        value.deserialize(message);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
template bool readHeldValue<Output>(sl::Message&, Output&);
template bool readHeldValue<PsState>(sl::Message&, PsState&);

template <class T> bool readMessageHolding(const std::string& json, T& value)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    try {
        message->reset(json);
    } catch (const std::exception&) {
        return false;
    }
    return readHeldValue(*message, value);
}
template bool readMessageHolding<Output>(const std::string&, Output&);
template bool readMessageHolding<SingleOutput>(const std::string&, SingleOutput&);
template bool readMessageHolding<PsState>(const std::string&, PsState&);

} // namespace service
