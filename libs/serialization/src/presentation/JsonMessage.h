#pragma once
// The JSON encoding of the message visitor: the payload of JSON-RPC to the server and of the
// calls between the system's own processes, and the stored state of distributed objects.
//
// It is positional: a message is a JSON array of the values in writing order, without
// member names, type names or sizes; a complex type, a pair and an array are nested arrays.
// Binary values are Base64 texts of a zlib stream. For the JSON-RPC envelope a message can
// also be an object whose named members are written and read directly ({"Msg":[…]}).
//
// Writing and reading use separate roots: a loaded text survives Clear and a written message
// survives reset; the text forms always show the written root.
//
// Reading throws and leaves the message as it was: std::out_of_range past the end of an array
// (or with no array open), std::runtime_error ("value type is <found> not <expected>") for a
// value of the wrong kind or an integer that does not fit, for a named access when the loaded
// root is not an object, and for a damaged or oversized binary value. A text that does not
// parse, holds a number beyond the range of a double, or nests deeper than kMaxNesting loads
// as JSON null. Numbers are read exactly: integers by their range, reals correctly rounded.

#include "presentation/EncodedMessage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sl {

class JsonMessage : public EncodedMessage {
public:
    static constexpr int kMaxNesting = 64;
    // A binary value inflating to more is refused: a small text must not claim unbounded memory.
    static constexpr uint32_t kMaxBinarySize = 64u << 20;

    JsonMessage();
    // Copies both roots and the positions in them; the copy is turned into text, not read.
    JsonMessage(const JsonMessage& other);
    JsonMessage& operator=(const JsonMessage&) = delete;
    ~JsonMessage() override;

    void reset(const std::string& text) override;
    void Clear() override;

    void WriteBool(bool value) override;
    void WriteSignedInt(int value) override;
    void WriteSignedLong(long value) override;
    void WriteFloat(float value) override;
    void WriteDouble(double value) override;
    void WriteString(const std::string& value) override;
    void WriteBinary(const hx::mem::MemoryAtomList& value) override;

    void ReadBool(bool& value) override;
    void ReadSignedShort(short& value) override;
    void ReadUnsignedShort(unsigned short& value) override;
    void ReadSignedInt(int& value) override;
    // Any 64-bit integer; its low 32 bits.
    void ReadUnsignedInt(unsigned int& value) override;
    void ReadSignedLong(long& value) override;
    void ReadUnsignedLong(unsigned long& value) override;
    // A real or an integer.
    void ReadFloat(float& value) override;
    void ReadDouble(double& value) override;
    void ReadString(std::string& value) override;
    // Appends the decoded bytes.
    void ReadBinary(hx::mem::MemoryAtomList& value) override;

    // Calls travel in the JSON-RPC envelope and references do not exist: these write and
    // read nothing.
    void StartWriteCommand(WriteCommand* scope, const AddressLabel& label) override;
    void StopWriteCommand(WriteCommand* scope) override;
    void StartReadCommand(ReadCommand* scope) override;
    void StopReadCommand(ReadCommand* scope) override;
    // JSON carries values only: a remote object is always written whole.
    bool carriesReferences() const override { return false; }
    void StartWriteReference(WriteReference* scope, const char* typeName, const char* objectName) override;
    void StopWriteReference(WriteReference* scope) override;
    void StartTryReadReference(TryReadReference* scope) override;
    void StopTryReadReference(TryReadReference* scope) override;
    // Nested arrays; type names and the complex-elements flag are not written.
    void StartWriteComplexType(WriteComplexType* scope, const char* typeName) override;
    void StopWriteComplexType(WriteComplexType* scope) override;
    void StartReadComplexType(ReadComplexType* scope) override;
    void StopReadComplexType(ReadComplexType* scope) override;
    void StartWritePair(WritePair* scope) override;
    void StopWritePair(WritePair* scope) override;
    void StartReadPair(ReadPair* scope) override;
    void StopReadPair(ReadPair* scope) override;
    void StartWriteArray(WriteArray* scope, bool complexElements, const char* typeName) override;
    void StopWriteArray(WriteArray* scope) override;
    // The element count is the array's length.
    void StartReadArray(ReadArray* scope) override;
    void StopReadArray(ReadArray* scope) override;

    // Always "": the text carries no type names.
    std::string ReadTypeName() override;

    // The compact text as text part, an empty binary part.
    SmartPtr<SerialScatterGather> GetBinaryPackage() override;

    // The same as Clear.
    void resetToArray();
    // The written root becomes {"Msg":[]} with the writing positioned in that array.
    void resetToObj();
    // The written root must be an object: appends a member (also when the name exists).
    void StartWriteVariantArrayToObj(const char* name);
    void WriteSignedIntToObj(const char* name, int value);
    void WriteStringToObj(const char* name, const std::string& value);

    // The loaded root must be an object; a name stands for its first member of that name.
    bool hasRdValue(const char* name) const;
    // The same for a member that is not null.
    bool hasRdNonNullValue(const char* name) const;
    // A missing member leaves the target unchanged.
    void ReadStringFromObj(const char* name, std::string& value);
    void ReadSignedIntFromObj(const char* name, int& value);
    // The member's array is read positionally until StopReadVariantArrayFromObj.
    void StartReadVariantArrayFromObj(const char* name);
    void StopReadVariantArrayFromObj();
    // The member's array as compact text.
    std::string rdValueAsCompactString(const char* name) const;

    std::string asCompactString() const;
    // The written root's member array as compact text.
    std::string asCompactString(const char* name) const;
    std::string asPrettyString() const;

    // True while the innermost array being read has elements left.
    bool HasUnparsedCommands() const;
    bool HasUnparsedElements() const;

protected:
    std::ostream& print(std::ostream& out) const override;
    void writeDateTimeText(const std::string& text) override;
    bool readDateTimeText(std::string& text) override;

private:
    struct Trees;

    std::unique_ptr<Trees> mTrees;
};

} // namespace sl
