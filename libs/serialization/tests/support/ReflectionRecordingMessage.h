#pragma once
// A message visitor for the reflection tests: it records every write as a token and reads the
// tokens back in order, so serializers can be checked without an encoding. It follows the
// visitor's rules (narrow and unsigned integers travel as the signed number with the same
// bits); a read of the wrong kind or past the end throws, like the JSON encoding.

#include "presentation/Message.h"

#include <cstdint>
#include <string>
#include <vector>

namespace reflection_test {

struct Token {
    std::string op;   // "bool", "int", "long", "float", "double", "string", "binary", "point", "rect",
                      // "region", "tm", "datetime", "complex", "/complex", "pair", "/pair", "array",
                      // "/array", "reference", "/reference"
    std::string text; // string value, binary bytes, type name of a bracket
    std::string name; // object name of a reference
    std::vector<int64_t> numbers;
    double real = 0;
    bool complexElements = false;
};

class RecordingMessage : public sl::Message {
public:
    std::vector<Token> tokens;
    size_t readAt = 0;

    // The ops in order, joined by blanks: a compact picture of what was written.
    std::string ops() const;

    void reset(const std::string&) override { readAt = 0; }
    void Clear() override;

    void WriteBool(bool value) override;
    void WriteSignedShort(short value) override { WriteSignedInt(value); }
    void WriteUnsignedShort(unsigned short value) override { WriteSignedInt(value); }
    void WriteSignedInt(int value) override;
    void WriteUnsignedInt(unsigned int value) override { WriteSignedInt(static_cast<int>(value)); }
    void WriteSignedLong(long value) override;
    void WriteUnsignedLong(unsigned long value) override { WriteSignedLong(static_cast<long>(value)); }
    void WriteFloat(float value) override;
    void WriteDouble(double value) override;
    void WriteString(const std::string& value) override;
    void WriteBinary(const hx::mem::MemoryAtomList& value) override;
    void WritePoint(const hx::Point& value) override;
    void WriteRect(const hx::Rect& value) override;
    void WriteRegion(const hx::Region& value) override;
    void WriteDateTime(const tm& value) override;
    void WriteDateTime(const hx::time::DateTime& value) override;

    void ReadBool(bool& value) override;
    void ReadSignedShort(short& value) override;
    void ReadUnsignedShort(unsigned short& value) override;
    void ReadSignedInt(int& value) override;
    void ReadUnsignedInt(unsigned int& value) override;
    void ReadSignedLong(long& value) override;
    void ReadUnsignedLong(unsigned long& value) override;
    void ReadFloat(float& value) override;
    void ReadDouble(double& value) override;
    void ReadString(std::string& value) override;
    void ReadBinary(hx::mem::MemoryAtomList& value) override;
    void ReadPoint(hx::Point& value) override;
    void ReadRect(hx::Rect& value) override;
    void ReadRegion(hx::Region& value) override;
    void ReadDateTime(tm& value) override;
    void ReadDateTime(hx::time::DateTime& value) override;

    void StartWriteCommand(WriteCommand*, const sl::AddressLabel&) override {}
    void StopWriteCommand(WriteCommand*) override {}
    void StartReadCommand(ReadCommand*) override {}
    void StopReadCommand(ReadCommand*) override {}
    void StartWriteComplexType(WriteComplexType*, const char* typeName) override;
    void StopWriteComplexType(WriteComplexType*) override;
    void StartReadComplexType(ReadComplexType*) override;
    void StopReadComplexType(ReadComplexType*) override;
    void StartWritePair(WritePair*) override;
    void StopWritePair(WritePair*) override;
    void StartReadPair(ReadPair*) override;
    void StopReadPair(ReadPair*) override;
    void StartWriteArray(WriteArray*, bool complexElements, const char* typeName) override;
    void StopWriteArray(WriteArray*) override;
    void StartReadArray(ReadArray* scope) override;
    void StopReadArray(ReadArray*) override;
    void StartWriteReference(WriteReference*, const char* typeName, const char* objectName) override;
    void StopWriteReference(WriteReference*) override;
    void StartTryReadReference(TryReadReference* scope) override;
    void StopTryReadReference(TryReadReference* scope) override;

    std::string ReadTypeName() override;
    SmartPtr<sl::SerialScatterGather> GetBinaryPackage() override { return nullptr; }

protected:
    std::ostream& print(std::ostream& out) const override;

private:
    Token& add(const std::string& op);
    const Token& take(const std::string& op);
    // Moves the read position past the bracket that ends with `closing`, skipping what is left.
    void leave(const std::string& closing);
    std::vector<size_t> mOpenReads;
};

} // namespace reflection_test
