#include "support/ReflectionRecordingMessage.h"

#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "time/DateTime.h"

#include <ostream>
#include <stdexcept>

namespace reflection_test {

namespace {

bool isOpening(const std::string& op)
{
    return op == "complex" || op == "pair" || op == "array" || op == "reference";
}

bool isClosing(const std::string& op)
{
    return !op.empty() && op[0] == '/';
}

} // namespace

std::string RecordingMessage::ops() const
{
    std::string joined;
    for (const Token& token : tokens)
        joined += (joined.empty() ? "" : " ") + token.op;
    return joined;
}

void RecordingMessage::Clear()
{
    tokens.clear();
    readAt = 0;
    mOpenReads.clear();
}

Token& RecordingMessage::add(const std::string& op)
{
    Token token;
    token.op = op;
    tokens.push_back(std::move(token));
    return tokens.back();
}

const Token& RecordingMessage::take(const std::string& op)
{
    if (readAt >= tokens.size())
        throw std::out_of_range("read past the end, expected " + op);
    if (tokens[readAt].op != op)
        throw std::runtime_error("expected " + op + ", found " + tokens[readAt].op);
    return tokens[readAt++];
}

void RecordingMessage::leave(const std::string& closing)
{
    int depth = 0;
    while (readAt < tokens.size()) {
        const std::string& op = tokens[readAt++].op;
        if (isOpening(op))
            ++depth;
        else if (isClosing(op) && depth-- == 0)
            return;
    }
    (void)closing;
}

// ---------------------------------------------------------------------------------------
// Values

void RecordingMessage::WriteBool(bool value) { add("bool").numbers = {value}; }
void RecordingMessage::WriteSignedInt(int value) { add("int").numbers = {value}; }
void RecordingMessage::WriteSignedLong(long value) { add("long").numbers = {value}; }
void RecordingMessage::WriteFloat(float value) { add("float").real = value; }
void RecordingMessage::WriteDouble(double value) { add("double").real = value; }
void RecordingMessage::WriteString(const std::string& value) { add("string").text = value; }

void RecordingMessage::WriteBinary(const hx::mem::MemoryAtomList& value)
{
    std::string bytes;
    value.peek(bytes);
    add("binary").text = bytes;
}

void RecordingMessage::WritePoint(const hx::Point& value) { add("point").numbers = {value.x, value.y}; }

void RecordingMessage::WriteRect(const hx::Rect& value)
{
    add("rect").numbers = {value.left, value.top, value.right, value.bottom};
}

void RecordingMessage::WriteRegion(const hx::Region& value)
{
    hx::Rectlist rects;
    value.GetRegionData(rects, true, true, 0);
    Token& token = add("region");
    for (const hx::Rect& r : rects)
        token.numbers.insert(token.numbers.end(), {r.left, r.top, r.right, r.bottom});
}

void RecordingMessage::WriteDateTime(const tm& value)
{
    add("tm").numbers = {value.tm_year, value.tm_mon, value.tm_mday, value.tm_hour, value.tm_min, value.tm_sec};
}

void RecordingMessage::WriteDateTime(const hx::time::DateTime& value)
{
    add("datetime").numbers = {value.seconds, value.milliseconds};
}

void RecordingMessage::ReadBool(bool& value) { value = take("bool").numbers[0] != 0; }
void RecordingMessage::ReadSignedShort(short& value) { value = static_cast<short>(take("int").numbers[0]); }
void RecordingMessage::ReadUnsignedShort(unsigned short& value)
{
    value = static_cast<unsigned short>(take("int").numbers[0]);
}
void RecordingMessage::ReadSignedInt(int& value) { value = static_cast<int>(take("int").numbers[0]); }
void RecordingMessage::ReadUnsignedInt(unsigned int& value) { value = static_cast<unsigned int>(take("int").numbers[0]); }
void RecordingMessage::ReadSignedLong(long& value) { value = take("long").numbers[0]; }
void RecordingMessage::ReadUnsignedLong(unsigned long& value)
{
    value = static_cast<unsigned long>(take("long").numbers[0]);
}
void RecordingMessage::ReadFloat(float& value) { value = static_cast<float>(take("float").real); }
void RecordingMessage::ReadDouble(double& value) { value = take("double").real; }
void RecordingMessage::ReadString(std::string& value) { value = take("string").text; }

void RecordingMessage::ReadBinary(hx::mem::MemoryAtomList& value)
{
    const std::string& bytes = take("binary").text;
    value.push_back(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void RecordingMessage::ReadPoint(hx::Point& value)
{
    const auto& n = take("point").numbers;
    value = hx::Point(static_cast<int32_t>(n[0]), static_cast<int32_t>(n[1]));
}

void RecordingMessage::ReadRect(hx::Rect& value)
{
    const auto& n = take("rect").numbers;
    value = hx::Rect(static_cast<int32_t>(n[0]), static_cast<int32_t>(n[1]), static_cast<int32_t>(n[2]),
                     static_cast<int32_t>(n[3]));
}

void RecordingMessage::ReadRegion(hx::Region& value)
{
    const auto& n = take("region").numbers;
    hx::Rectlist rects;
    for (size_t i = 0; i + 3 < n.size(); i += 4)
        rects.push_back(hx::Rect(static_cast<int32_t>(n[i]), static_cast<int32_t>(n[i + 1]),
                                 static_cast<int32_t>(n[i + 2]), static_cast<int32_t>(n[i + 3])));
    value.SetRectsRgn(rects);
}

void RecordingMessage::ReadDateTime(tm& value)
{
    const auto& n = take("tm").numbers;
    value = tm{};
    value.tm_year = static_cast<int>(n[0]);
    value.tm_mon = static_cast<int>(n[1]);
    value.tm_mday = static_cast<int>(n[2]);
    value.tm_hour = static_cast<int>(n[3]);
    value.tm_min = static_cast<int>(n[4]);
    value.tm_sec = static_cast<int>(n[5]);
}

void RecordingMessage::ReadDateTime(hx::time::DateTime& value)
{
    const auto& n = take("datetime").numbers;
    value.seconds = n[0];
    value.milliseconds = static_cast<uint32_t>(n[1]);
}

// ---------------------------------------------------------------------------------------
// Brackets

void RecordingMessage::StartWriteComplexType(WriteComplexType*, const char* typeName) { add("complex").text = typeName; }
void RecordingMessage::StopWriteComplexType(WriteComplexType*) { add("/complex"); }
void RecordingMessage::StartReadComplexType(ReadComplexType*) { take("complex"); }
void RecordingMessage::StopReadComplexType(ReadComplexType*) { leave("/complex"); }
void RecordingMessage::StartWritePair(WritePair*) { add("pair"); }
void RecordingMessage::StopWritePair(WritePair*) { add("/pair"); }
void RecordingMessage::StartReadPair(ReadPair*) { take("pair"); }
void RecordingMessage::StopReadPair(ReadPair*) { leave("/pair"); }

void RecordingMessage::StartWriteArray(WriteArray*, bool complexElements, const char* typeName)
{
    Token& token = add("array");
    token.text = typeName;
    token.complexElements = complexElements;
}

void RecordingMessage::StopWriteArray(WriteArray*) { add("/array"); }

void RecordingMessage::StartReadArray(ReadArray* scope)
{
    scope->isComplex = take("array").complexElements;
    int depth = 0;
    for (size_t i = readAt; i < tokens.size(); ++i) {
        const std::string& op = tokens[i].op;
        if (isClosing(op) && depth == 0)
            break;
        if (depth == 0)
            ++scope->elementCount;
        depth += isOpening(op) ? 1 : isClosing(op) ? -1 : 0;
    }
}

void RecordingMessage::StopReadArray(ReadArray*) { leave("/array"); }

void RecordingMessage::StartWriteReference(WriteReference*, const char* typeName, const char* objectName)
{
    Token& token = add("reference");
    token.text = typeName;
    token.name = objectName;
}

void RecordingMessage::StopWriteReference(WriteReference*) { add("/reference"); }

void RecordingMessage::StartTryReadReference(TryReadReference* scope)
{
    if (readAt < tokens.size() && tokens[readAt].op == "reference")
        scope->objectName = tokens[readAt].name;
}

void RecordingMessage::StopTryReadReference(TryReadReference* scope)
{
    if (!scope->objectName.empty())
        readAt += 2;
}

std::string RecordingMessage::ReadTypeName()
{
    if (readAt >= tokens.size())
        return std::string();
    const Token& token = tokens[readAt];
    return isOpening(token.op) ? token.text : token.op;
}

std::ostream& RecordingMessage::print(std::ostream& out) const
{
    return out << ops();
}

} // namespace reflection_test
