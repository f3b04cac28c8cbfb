#pragma once
// Records written into a message of each encoding and read back from a fresh message loaded
// with what was written: the compact JSON text of the JSON-RPC calls and server records, the
// XML package of the calls between peers.

#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <string>

namespace test_support {

enum class Encoding { Json, Xml };

inline const char* nameOf(Encoding encoding)
{
    return encoding == Encoding::Json ? "JSON" : "XML";
}

// `write(message)` into a fresh message of the encoding, then `read(message)` from a fresh one.
template <class Write, class Read> void writeAndReadBack(Encoding encoding, Write write, Read read)
{
    if (encoding == Encoding::Json) {
        sl::JsonMessage written;
        write(written);
        sl::JsonMessage reader;
        reader.reset(written.asCompactString());
        read(reader);
        return;
    }
    sl::XmlMessage written;
    write(written);
    SmartPtr<sl::SerialScatterGather> package = written.GetBinaryPackage();
    sl::XmlMessage reader;
    reader.Initialize(*package, SmartPtr<sl::TypeRepository>());
    read(reader);
}

// A record's own serialize, then its deserialize into `read`.
template <class T> void roundTrip(Encoding encoding, const T& value, T& read)
{
    writeAndReadBack(
        encoding, [&](sl::Message& message) { value.serialize(message); },
        [&](sl::Message& message) { read.deserialize(message); });
}

// The compact JSON text of a record written alone.
template <class T> std::string jsonText(const T& value)
{
    sl::JsonMessage message;
    value.serialize(message);
    return message.asCompactString();
}

// A stored JSON text read into `read`.
template <class T> void readJson(const std::string& text, T& read)
{
    sl::JsonMessage message;
    message.reset(text);
    read.deserialize(message);
}

} // namespace test_support
