#pragma once
// The serialization visitor of the whole system. Every value serializer, every serializable
// object and the argument coding of remote calls write and read values through this one
// interface without knowing the encoding (XML for the remote calls between peers, JSON for
// JSON-RPC and the inter-process calls).
//
// A message is a sequence of values written and read in the same order: every write appends
// at the write position and every read consumes the value at the read position. Structure is
// expressed by brackets, each opened and closed by a scope object below (calls, complex types,
// pairs, arrays and references to remote objects), so a bracket is closed also when an
// exception passes through.
//
// How callers use the brackets:
// - an object: WriteComplexType with the type's XML name, the members in declaration order;
//   read back inside ReadComplexType in the same order;
// - a container: WriteArray (complexElements true when every element has brackets of its own,
//   false for plain values); a map is an array of pairs, a pair (WritePair) holds the key and
//   then the value; ReadArray gives the element count and exactly that many elements are read;
// - a remote object the destination already knows: WriteReference with nothing inside;
//   reading any object value starts with TryReadReference: a non-empty objectName means a
//   reference stood there (consumed when the scope ends), an empty one that the object's own
//   value follows at the same position;
// - a call (XML only): WriteCommand with the call's address, the arguments inside; read with
//   ReadCommand, whose `found` tells whether a call stood at the position.
//
// Unsigned 32- and 64-bit values travel as the signed number with the same bits; date-times
// as local time with "Z" or a "+"/"-" offset, and a text without zone is read as UTC.
//
// Failures: the JSON encoding throws (std::out_of_range past the end of an array,
// std::runtime_error for a value of the wrong kind); the XML encoding logs and leaves the
// target unchanged. Callers that decode outside input catch what the JSON encoding throws.
//
// A message has no lock: one thread uses it at a time.

#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <string>

namespace hx {
struct Point;
struct Rect;
class Region;
namespace mem {
class MemoryAtomList;
}
namespace time {
class DateTime;
}
} // namespace hx

namespace sl {

class AddressLabel;
class SerialScatterGather;
// Creates objects of the types named in a message; held here for the readers.
class TypeRepository;

class Message : public hx::smart_ptr::Obj {
public:
    class WriteCommand;
    class ReadCommand;
    class WriteComplexType;
    class ReadComplexType;
    class WritePair;
    class ReadPair;
    class WriteArray;
    class ReadArray;
    class WriteReference;
    class TryReadReference;

    Message() = default;
    Message(const Message& other);
    Message& operator=(const Message&) = delete;
    ~Message() override;

    // Loads a message text for reading.
    virtual void reset(const std::string& text) = 0;
    // Empties the message and makes it ready to be written from the start.
    virtual void Clear() = 0;

    virtual void WriteBool(bool value) = 0;
    virtual void WriteSignedShort(short value) = 0;
    virtual void WriteUnsignedShort(unsigned short value) = 0;
    virtual void WriteSignedInt(int value) = 0;
    virtual void WriteUnsignedInt(unsigned int value) = 0;
    virtual void WriteSignedLong(long value) = 0;
    virtual void WriteUnsignedLong(unsigned long value) = 0;
    virtual void WriteFloat(float value) = 0;
    virtual void WriteDouble(double value) = 0;
    virtual void WriteString(const std::string& value) = 0;
    virtual void WriteBinary(const hx::mem::MemoryAtomList& value) = 0;
    virtual void WritePoint(const hx::Point& value) = 0;
    virtual void WriteRect(const hx::Rect& value) = 0;
    virtual void WriteRegion(const hx::Region& value) = 0;
    virtual void WriteDateTime(const tm& value) = 0;
    virtual void WriteDateTime(const hx::time::DateTime& value) = 0;

    virtual void ReadBool(bool& value) = 0;
    virtual void ReadSignedShort(short& value) = 0;
    virtual void ReadUnsignedShort(unsigned short& value) = 0;
    virtual void ReadSignedInt(int& value) = 0;
    virtual void ReadUnsignedInt(unsigned int& value) = 0;
    virtual void ReadSignedLong(long& value) = 0;
    virtual void ReadUnsignedLong(unsigned long& value) = 0;
    virtual void ReadFloat(float& value) = 0;
    virtual void ReadDouble(double& value) = 0;
    virtual void ReadString(std::string& value) = 0;
    // Callers pass an empty buffer.
    virtual void ReadBinary(hx::mem::MemoryAtomList& value) = 0;
    virtual void ReadPoint(hx::Point& value) = 0;
    virtual void ReadRect(hx::Rect& value) = 0;
    virtual void ReadRegion(hx::Region& value) = 0;
    virtual void ReadDateTime(tm& value) = 0;
    virtual void ReadDateTime(hx::time::DateTime& value) = 0;

    // The brackets; the scope types below call them.
    virtual void StartWriteCommand(WriteCommand* scope, const AddressLabel& label) = 0;
    virtual void StopWriteCommand(WriteCommand* scope) = 0;
    virtual void StartReadCommand(ReadCommand* scope) = 0;
    virtual void StopReadCommand(ReadCommand* scope) = 0;
    virtual void StartWriteComplexType(WriteComplexType* scope, const char* typeName) = 0;
    virtual void StopWriteComplexType(WriteComplexType* scope) = 0;
    virtual void StartReadComplexType(ReadComplexType* scope) = 0;
    virtual void StopReadComplexType(ReadComplexType* scope) = 0;
    virtual void StartWritePair(WritePair* scope) = 0;
    virtual void StopWritePair(WritePair* scope) = 0;
    virtual void StartReadPair(ReadPair* scope) = 0;
    virtual void StopReadPair(ReadPair* scope) = 0;
    virtual void StartWriteArray(WriteArray* scope, bool complexElements, const char* typeName) = 0;
    virtual void StopWriteArray(WriteArray* scope) = 0;
    virtual void StartReadArray(ReadArray* scope) = 0;
    virtual void StopReadArray(ReadArray* scope) = 0;
    virtual void StartWriteReference(WriteReference* scope, const char* typeName, const char* objectName) = 0;
    virtual void StopWriteReference(WriteReference* scope) = 0;
    virtual void StartTryReadReference(TryReadReference* scope) = 0;
    virtual void StopTryReadReference(TryReadReference* scope) = 0;

    // Whether the encoding can carry a reference to a remote object in place of its value.
    virtual bool carriesReferences() const { return true; }

    // The type name of the value at the read position.
    virtual std::string ReadTypeName() = 0;

    // A new package holding the message's text and binary values.
    virtual SmartPtr<SerialScatterGather> GetBinaryPackage() = 0;

    void AssignTypeRepository(const SmartPtr<TypeRepository>& repository);
    // Empty when none was assigned.
    const SmartPtr<TypeRepository>& getTypeRepository() const { return mTypeRepository; }

    // The address of the outgoing call being written, or null. Set by the serialization
    // context when it hands the message out for a call; remotable objects read it to decide
    // whether the destination already knows them.
    const AddressLabel* callLabel() const { return mCallLabel; }
    void setCallLabel(const AddressLabel* label) { mCallLabel = label; }

    // A readable dump for logs.
    friend std::ostream& operator<<(std::ostream& out, const Message& message)
    {
        return message.print(out);
    }

protected:
    virtual std::ostream& print(std::ostream& out) const = 0;

private:
    const AddressLabel* mCallLabel = nullptr;
    SmartPtr<TypeRepository> mTypeRepository;
};

class Message::WriteCommand {
public:
    WriteCommand(Message& message, const AddressLabel& label) : mMessage(message)
    {
        mMessage.StartWriteCommand(this, label);
    }
    ~WriteCommand() { mMessage.StopWriteCommand(this); }
    WriteCommand(const WriteCommand&) = delete;
    WriteCommand& operator=(const WriteCommand&) = delete;

    Message& mMessage;
};

class Message::ReadCommand {
public:
    explicit ReadCommand(Message& message) : mMessage(message) { mMessage.StartReadCommand(this); }
    ~ReadCommand() { mMessage.StopReadCommand(this); }
    ReadCommand(const ReadCommand&) = delete;
    ReadCommand& operator=(const ReadCommand&) = delete;

    Message& mMessage;
    // The encoding's own marker of where the bracket began.
    const void* savedPosition = nullptr;
    std::string methodName;
    std::string targetPath;
    bool isStatic = false;
    // Whether a call stood at the read position.
    bool found = false;
    bool hasArguments = false;
};

class Message::WriteComplexType {
public:
    WriteComplexType(Message& message, const char* typeName) : mMessage(message)
    {
        mMessage.StartWriteComplexType(this, typeName);
    }
    ~WriteComplexType() { mMessage.StopWriteComplexType(this); }
    WriteComplexType(const WriteComplexType&) = delete;
    WriteComplexType& operator=(const WriteComplexType&) = delete;

    Message& mMessage;
};

class Message::ReadComplexType {
public:
    explicit ReadComplexType(Message& message) : mMessage(message) { mMessage.StartReadComplexType(this); }
    ~ReadComplexType() { mMessage.StopReadComplexType(this); }
    ReadComplexType(const ReadComplexType&) = delete;
    ReadComplexType& operator=(const ReadComplexType&) = delete;

    Message& mMessage;
    const void* savedPosition = nullptr;
};

class Message::WritePair {
public:
    explicit WritePair(Message& message) : mMessage(message) { mMessage.StartWritePair(this); }
    ~WritePair() { mMessage.StopWritePair(this); }
    WritePair(const WritePair&) = delete;
    WritePair& operator=(const WritePair&) = delete;

    Message& mMessage;
};

class Message::ReadPair {
public:
    explicit ReadPair(Message& message) : mMessage(message) { mMessage.StartReadPair(this); }
    ~ReadPair() { mMessage.StopReadPair(this); }
    ReadPair(const ReadPair&) = delete;
    ReadPair& operator=(const ReadPair&) = delete;

    Message& mMessage;
};

class Message::WriteArray {
public:
    WriteArray(Message& message, bool complexElements, const char* typeName) : mMessage(message)
    {
        mMessage.StartWriteArray(this, complexElements, typeName);
    }
    ~WriteArray() { mMessage.StopWriteArray(this); }
    WriteArray(const WriteArray&) = delete;
    WriteArray& operator=(const WriteArray&) = delete;

    Message& mMessage;
};

class Message::ReadArray {
public:
    explicit ReadArray(Message& message) : mMessage(message) { mMessage.StartReadArray(this); }
    ~ReadArray() { mMessage.StopReadArray(this); }
    ReadArray(const ReadArray&) = delete;
    ReadArray& operator=(const ReadArray&) = delete;

    Message& mMessage;
    const void* savedPosition = nullptr;
    // Never more than the elements the message holds: a count from the text that claims
    // more is refused by the encoding.
    uint32_t elementCount = 0;
    bool isComplex = false;
};

class Message::WriteReference {
public:
    WriteReference(Message& message, const char* typeName, const char* objectName) : mMessage(message)
    {
        mMessage.StartWriteReference(this, typeName, objectName);
    }
    ~WriteReference() { mMessage.StopWriteReference(this); }
    WriteReference(const WriteReference&) = delete;
    WriteReference& operator=(const WriteReference&) = delete;

    Message& mMessage;
};

class Message::TryReadReference {
public:
    explicit TryReadReference(Message& message) : mMessage(message) { mMessage.StartTryReadReference(this); }
    ~TryReadReference() { mMessage.StopTryReadReference(this); }
    TryReadReference(const TryReadReference&) = delete;
    TryReadReference& operator=(const TryReadReference&) = delete;

    Message& mMessage;
    // Empty when the value at the position is not a reference.
    std::string objectName;
};

} // namespace sl
