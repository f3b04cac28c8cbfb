#include "presentation/JsonMessage.h"

#include "deflate/CompressState.h"
#include "mem/MemoryAtomList.h"
#include "presentation/NumberText.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/Utf8.h"
#include "presentation/Utf8DocumentBuilder.h"
#include "tools/ByteRuns.h"
#include "tools/MarkCount.h"

#include "presentation/RapidJson.h"
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

// The text being parsed, read up to its length: past its end it reads as NUL, which, as a NUL
// byte within it does, ends the text for the parser. Leading bytes EF, BB and BF (a UTF-8 byte
// order mark) are passed over one by one.
class JsonTextStream {
public:
    using Ch = char;

    explicit JsonTextStream(const std::string& text)
        : mHead(text.data()), mAt(text.data()), mEnd(text.data() + text.size())
    {
        for (const unsigned char mark : {0xEFu, 0xBBu, 0xBFu})
            if (mAt != mEnd && static_cast<unsigned char>(*mAt) == mark)
                ++mAt;
    }

    char Peek() const { return mAt == mEnd ? '\0' : *mAt; }
    char Take() { return mAt == mEnd ? '\0' : *mAt++; }
    size_t Tell() const { return static_cast<size_t>(mAt - mHead); }
    // Read only: the parser never writes into its input here.
    char* PutBegin() { return nullptr; }
    void Put(char) {}
    void Flush() {}
    size_t PutEnd(char*) { return 0; }

    std::string_view rest() const { return std::string_view(mAt, static_cast<size_t>(mEnd - mAt)); }
    void pass(size_t bytes) { mAt += bytes; }

private:
    const char* mHead;
    const char* mAt;
    const char* mEnd;
};

} // namespace

// The parser copies a string byte by byte unless it is told how to pass a run of bytes that
// need no unescaping: here such a run (no quote, backslash or control byte) is found sixteen
// bytes at a time and copied whole, which makes a long string, such as a process's output
// chunk, several times faster to read. The parser goes on with the byte that ended the run.
template <>
template <>
inline void rapidjson::Reader::ScanCopyUnescapedString<JsonTextStream, rapidjson::Reader::StackStream<char>>(
    JsonTextStream& input, rapidjson::Reader::StackStream<char>& output)
{
    const std::string_view rest = input.rest();
    const size_t run = hx::tools::jsonPlainRunLength(rest);
    if (run == 0)
        return;
    std::memcpy(output.Push(static_cast<rapidjson::SizeType>(run)), rest.data(), run);
    input.pass(run);
}

namespace sl {
namespace {

using rapidjson::SizeType;
using rapidjson::Value;

// Numbers arrive as their texts and are converted here (NumberConverter). The parser
// recurses: texts nesting deeper than kMaxNesting are refused before they reach it.
constexpr unsigned kParseFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseNanAndInfFlag;
constexpr unsigned kWriteFlags = rapidjson::kWriteNanAndInfFlag;
constexpr const char* kMessageMember = "Msg";

const char* kindName(const Value& value)
{
    switch (value.GetType()) {
    case rapidjson::kNullType: return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType: return "bool";
    case rapidjson::kObjectType: return "object";
    case rapidjson::kArrayType: return "array";
    case rapidjson::kStringType: return "string";
    case rapidjson::kNumberType: return value.IsDouble() ? "real" : "integer";
    }
    return "unknown";
}

[[noreturn]] void throwTypeError(const Value& found, const char* expected)
{
    throw std::runtime_error(std::string("value type is ") + kindName(found) + " not " + expected);
}

// The deepest nesting of arrays and objects in a JSON text, counted outside strings; stops
// counting beyond `limit`.
bool nestsWithin(const std::string& text, int limit)
{
    // A text with no more opening brackets than the limit (strings included) nests no deeper.
    if (hx::tools::atMostMarks(text, '[', '{', static_cast<std::size_t>(limit)))
        return true;
    // Most bytes are none of the seven that matter: a table lets them pass with one test.
    static const std::array<bool, 256> kStructural = [] {
        std::array<bool, 256> table{};
        for (unsigned char c : std::string("\"\\[]{}"))
            table[c] = true;
        return table;
    }();
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!kStructural[static_cast<unsigned char>(c)])
            continue;
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Builds a document from the parser's events, converting number texts itself (integers
// exactly by their range, reals correctly rounded) and refusing texts that are not UTF-8, which
// make the message malformed. The parser's own conversion of reals either loses precision or,
// in its exact form, faults on texts such as "0E55".
class NumberConverter : public Utf8DocumentBuilder {
public:
    using Utf8DocumentBuilder::Utf8DocumentBuilder;

    bool RawNumber(const char* text, SizeType length, bool)
    {
        const char* end = text + length;
        if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
            int64_t negative = 0;
            uint64_t positive = 0;
            if (*text == '-' && converted(std::from_chars(text, end, negative), end))
                return mDocument.Int64(negative);
            if (*text != '-' && converted(std::from_chars(text, end, positive), end))
                return mDocument.Uint64(positive);
        }
        // Every JSON number text reads, in the C locale's form whatever the process locale.
        double real = 0;
        ParseNumber(std::string_view(text, length), real);
        return mDocument.Double(real);
    }

private:
    static bool converted(std::from_chars_result result, const char* end)
    {
        return result.ec == std::errc() && result.ptr == end;
    }
};

// True when the text is one JSON value; the document then holds it.
bool parseInto(rapidjson::Document& document, rapidjson::Reader& reader, const std::string& text)
{
    bool parsed = false;
    auto generate = [&text, &parsed, &reader](rapidjson::Document& target) {
        NumberConverter converter(target);
        JsonTextStream input(text);
        parsed = !reader.Parse<kParseFlags>(input, converter).IsError();
        return parsed;
    };
    document.Populate(generate);
    return parsed;
}

std::string compactText(const Value& value)
{
    JsonTextOutput output;
    JsonTextWriter<kWriteFlags> writer(output);
    value.Accept(writer);
    return std::move(output.text);
}

std::string prettyText(const Value& value)
{
    JsonTextOutput output;
    // Log text only: this writer cannot take the flag for NaN and infinities, and stops there.
    rapidjson::PrettyWriter<JsonTextOutput> writer(output);
    writer.SetFormatOptions(rapidjson::kFormatSingleLineArray);
    value.Accept(writer);
    return std::move(output.text);
}

// JSON text is Unicode, and the reader refuses a whole message over one text that is not
// UTF-8: bytes that are not (a peer's XML message may bring them) are written as U+FFFD, so
// that a record written here always reads back.
Value textValue(const std::string& text, rapidjson::Document::AllocatorType& allocator)
{
    if (isWellFormedUtf8(text.data(), text.size()))
        return Value(text.data(), static_cast<SizeType>(text.size()), allocator);
    const std::string wellFormed = withReplacementCharacters(text);
    return Value(wellFormed.data(), static_cast<SizeType>(wellFormed.size()), allocator);
}

// A double narrowed to float; beyond the float range it becomes an infinity.
float narrowed(double value)
{
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// The two's-complement bits of any 64-bit integer.
uint64_t integerBits(const Value& value)
{
    if (value.IsInt64())
        return static_cast<uint64_t>(value.GetInt64());
    if (value.IsUint64())
        return value.GetUint64();
    throwTypeError(value, "integer");
}

} // namespace

// The two roots and the positions in them. An open array is named by a pointer into its root
// together with how to find it again (copies rebuild their pointers the same way): a member
// of the root object, the root itself, or, for brackets, the array element its enclosing
// array holds at the enclosing position (the last element while writing).
struct JsonMessage::Trees {
    struct WriteLevel {
        Value* array;
        int rootMember; // -1: the root itself or a bracket
        bool bracket;
    };
    struct ReadLevel {
        const Value* array;
        SizeType next;
        int rootMember; // -1: the root itself or a bracket
    };

    // The read tree lives in a pool that starts in this buffer and keeps it, and the parser
    // keeps its stack: reading one message after another allocates nothing once warmed up.
    static constexpr std::size_t kReadBufferSize = 4096;
    alignas(8) char readBuffer[kReadBufferSize];
    rapidjson::MemoryPoolAllocator<> readPool{readBuffer, kReadBufferSize};
    rapidjson::Reader reader;

    rapidjson::Document writeRoot;
    rapidjson::Document readRoot{&readPool};
    std::vector<WriteLevel> writers;
    std::vector<ReadLevel> readers;

    Trees() { clearWriting(); }

    Trees(const Trees& other) : writers(other.writers), readers(other.readers)
    {
        writeRoot.CopyFrom(other.writeRoot, writeRoot.GetAllocator());
        readRoot.CopyFrom(other.readRoot, readRoot.GetAllocator());
        rebaseWriters();
        rebaseReaders();
    }

    // An empty read tree; the pool gives back all but its first buffer.
    void clearReading()
    {
        readRoot.SetNull();
        readPool.Clear();
    }

    void clearWriting()
    {
        rapidjson::Document fresh;
        writeRoot.Swap(fresh);
        writeRoot.SetArray();
        writers.assign(1, WriteLevel{&writeRoot, -1, false});
    }

    // Appending a member may move the root's members.
    void rebaseWriters()
    {
        for (std::size_t i = 0; i < writers.size(); ++i) {
            WriteLevel& level = writers[i];
            if (level.rootMember >= 0)
                level.array = &(writeRoot.MemberBegin() + level.rootMember)->value;
            else if (level.bracket && i > 0)
                level.array = &(*writers[i - 1].array)[writers[i - 1].array->Size() - 1];
            else
                level.array = &writeRoot;
        }
    }

    void rebaseReaders()
    {
        for (std::size_t i = 0; i < readers.size(); ++i) {
            ReadLevel& level = readers[i];
            if (level.rootMember >= 0)
                level.array = &(readRoot.MemberBegin() + level.rootMember)->value;
            else if (i > 0)
                level.array = &(*readers[i - 1].array)[readers[i - 1].next];
            else
                level.array = &readRoot;
        }
    }

    rapidjson::Document::AllocatorType& allocator() { return writeRoot.GetAllocator(); }

    void append(Value&& value)
    {
        if (!writers.empty())
            writers.back().array->PushBack(value, allocator());
    }

    void openWriteBracket()
    {
        if (writers.empty())
            return;
        Value* parent = writers.back().array;
        parent->PushBack(Value(rapidjson::kArrayType), allocator());
        writers.push_back(WriteLevel{&(*parent)[parent->Size() - 1], -1, true});
    }

    void closeWriteBracket()
    {
        if (!writers.empty() && writers.back().bracket)
            writers.pop_back();
    }

    Value& writeObject(const char* operation)
    {
        if (!writeRoot.IsObject())
            throw std::runtime_error(std::string(operation) + ": the written root is no object");
        return writeRoot;
    }

    void addRootMember(const char* name, Value&& value)
    {
        Value& root = writeObject("adding a member");
        root.AddMember(Value(name, allocator()), value, allocator());
        rebaseWriters();
    }

    // The element at the read position, not yet consumed.
    const Value& peek() const
    {
        if (readers.empty())
            throw std::out_of_range("no array is open for reading");
        const ReadLevel& level = readers.back();
        if (level.next >= level.array->Size())
            throw std::out_of_range("read past the end of an array of " + std::to_string(level.array->Size()));
        return (*level.array)[level.next];
    }

    void advance() { ++readers.back().next; }

    template <class Accept> const Value& take(const char* expected, Accept accepts)
    {
        const Value& value = peek();
        if (!accepts(value))
            throwTypeError(value, expected);
        advance();
        return value;
    }

    void openReadBracket()
    {
        const Value& array = peek();
        if (!array.IsArray())
            throwTypeError(array, "array");
        readers.push_back(ReadLevel{&array, 0, -1});
    }

    void closeReadBracket()
    {
        if (readers.size() < 2 || readers.back().rootMember >= 0)
            return;
        readers.pop_back();
        advance();
    }

    const Value& readObject() const
    {
        if (!readRoot.IsObject())
            throwTypeError(readRoot, "object");
        return readRoot;
    }

    // The first member of that name, or null.
    static const Value::Member* findValue(const Value& object, const char* name)
    {
        for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member)
            if (member->name == name)
                return &*member;
        return nullptr;
    }

    const Value& memberArray(const Value& object, const char* name) const
    {
        const Value::Member* member = findValue(object, name);
        if (!member)
            throw std::runtime_error(std::string("no member \"") + name + "\"");
        if (!member->value.IsArray())
            throwTypeError(member->value, "array");
        return member->value;
    }
};

JsonMessage::JsonMessage() : mTrees(std::make_unique<Trees>()) {}

JsonMessage::JsonMessage(const JsonMessage& other)
    : EncodedMessage(other), mTrees(std::make_unique<Trees>(*other.mTrees))
{
}

JsonMessage::~JsonMessage() = default;

void JsonMessage::reset(const std::string& text)
{
    Trees& trees = *mTrees;
    trees.readers.clear();
    trees.clearReading();
    if (!nestsWithin(text, kMaxNesting) || !parseInto(trees.readRoot, trees.reader, text)) {
        trees.clearReading();
        return;
    }
    if (trees.readRoot.IsArray())
        trees.readers.push_back(Trees::ReadLevel{&trees.readRoot, 0, -1});
}

void JsonMessage::Clear()
{
    mTrees->readers.clear();
    mTrees->clearWriting();
}

void JsonMessage::resetToArray() { Clear(); }

void JsonMessage::resetToObj()
{
    Trees& trees = *mTrees;
    trees.readers.clear();
    trees.clearWriting();
    trees.writers.clear();
    trees.writeRoot.SetObject();
    StartWriteVariantArrayToObj(kMessageMember);
}

// Writing ---------------------------------------------------------------------------------

void JsonMessage::WriteBool(bool value) { mTrees->append(Value(value)); }
void JsonMessage::WriteSignedInt(int value) { mTrees->append(Value(value)); }
void JsonMessage::WriteSignedLong(long value) { mTrees->append(Value(static_cast<int64_t>(value))); }
void JsonMessage::WriteFloat(float value) { mTrees->append(Value(static_cast<double>(value))); }
void JsonMessage::WriteDouble(double value) { mTrees->append(Value(value)); }

void JsonMessage::WriteString(const std::string& value) { mTrees->append(textValue(value, mTrees->allocator())); }

void JsonMessage::writeDateTimeText(const std::string& text) { WriteString(text); }

void JsonMessage::WriteBinary(const hx::mem::MemoryAtomList& value)
{
    hx::CompressState& compressor = *hx::CompressStateSingleton::get();
    compressor.initializeCompressionStates(1);
    hx::mem::MemoryAtomList compressed(value);
    compressed.compress(compressor.stream(), Z_FINISH);
    hx::mem::MemoryAtomList text;
    hx::mem::MemoryAtomList::base64(text, compressed);
    std::string base64;
    text.peek(base64);
    WriteString(base64);
}

void JsonMessage::StartWriteCommand(WriteCommand*, const AddressLabel&) {}
void JsonMessage::StopWriteCommand(WriteCommand*) {}
void JsonMessage::StartWriteReference(WriteReference*, const char*, const char*) {}
void JsonMessage::StopWriteReference(WriteReference*) {}
void JsonMessage::StartWriteComplexType(WriteComplexType*, const char*) { mTrees->openWriteBracket(); }
void JsonMessage::StopWriteComplexType(WriteComplexType*) { mTrees->closeWriteBracket(); }
void JsonMessage::StartWritePair(WritePair*) { mTrees->openWriteBracket(); }
void JsonMessage::StopWritePair(WritePair*) { mTrees->closeWriteBracket(); }
void JsonMessage::StartWriteArray(WriteArray*, bool, const char*) { mTrees->openWriteBracket(); }
void JsonMessage::StopWriteArray(WriteArray*) { mTrees->closeWriteBracket(); }

void JsonMessage::StartWriteVariantArrayToObj(const char* name)
{
    Trees& trees = *mTrees;
    trees.addRootMember(name, Value(rapidjson::kArrayType));
    const int member = static_cast<int>(trees.writeRoot.MemberCount()) - 1;
    trees.writers.push_back(Trees::WriteLevel{&(trees.writeRoot.MemberBegin() + member)->value, member, false});
}

void JsonMessage::WriteSignedIntToObj(const char* name, int value) { mTrees->addRootMember(name, Value(value)); }

void JsonMessage::WriteStringToObj(const char* name, const std::string& value)
{
    mTrees->addRootMember(name, textValue(value, mTrees->allocator()));
}

// Reading ---------------------------------------------------------------------------------

void JsonMessage::ReadBool(bool& value)
{
    value = mTrees->take("bool", [](const Value& v) { return v.IsBool(); }).GetBool();
}

void JsonMessage::ReadSignedInt(int& value)
{
    value = mTrees->take("int", [](const Value& v) { return v.IsInt(); }).GetInt();
}

void JsonMessage::ReadSignedShort(short& value)
{
    int wide = 0;
    ReadSignedInt(wide);
    value = static_cast<short>(wide);
}

void JsonMessage::ReadUnsignedShort(unsigned short& value)
{
    int wide = 0;
    ReadSignedInt(wide);
    value = static_cast<unsigned short>(wide);
}

void JsonMessage::ReadUnsignedInt(unsigned int& value)
{
    const Value& number = mTrees->take("integer", [](const Value& v) { return v.IsInt64() || v.IsUint64(); });
    value = static_cast<unsigned int>(integerBits(number));
}

void JsonMessage::ReadSignedLong(long& value)
{
    const Value& number = mTrees->take("integer", [](const Value& v) { return v.IsInt64() || v.IsUint64(); });
    value = static_cast<long>(integerBits(number));
}

void JsonMessage::ReadUnsignedLong(unsigned long& value)
{
    const Value& number = mTrees->take("integer", [](const Value& v) { return v.IsInt64() || v.IsUint64(); });
    value = integerBits(number);
}

void JsonMessage::ReadDouble(double& value)
{
    value = mTrees->take("real", [](const Value& v) { return v.IsNumber(); }).GetDouble();
}

void JsonMessage::ReadFloat(float& value)
{
    double wide = 0;
    ReadDouble(wide);
    value = narrowed(wide);
}

void JsonMessage::ReadString(std::string& value)
{
    const Value& text = mTrees->take("string", [](const Value& v) { return v.IsString(); });
    value.assign(text.GetString(), text.GetStringLength());
}

bool JsonMessage::readDateTimeText(std::string& text)
{
    ReadString(text);
    return true;
}

void JsonMessage::ReadBinary(hx::mem::MemoryAtomList& value)
{
    const Value& text = mTrees->peek();
    if (!text.IsString())
        throwTypeError(text, "string");
    hx::mem::MemoryAtomList decoded;
    if (text.GetStringLength() > 0) {
        const hx::mem::MemoryAtomList base64(text.GetString(), text.GetStringLength());
        hx::mem::MemoryAtomList::unbase64(decoded, base64);
        hx::CompressState& inflater = *hx::CompressStateSingleton::get();
        inflater.initializeDecompressionStates(hx::CompressState::kWindowBits);
        if (decoded.empty() || decoded.decompress(inflater.stream(), 0, kMaxBinarySize) != hx::NoError)
            throw std::runtime_error("a binary value is damaged or larger than " + std::to_string(kMaxBinarySize) +
                                     " bytes");
    }
    mTrees->advance();
    value.push_back(decoded);
}

void JsonMessage::StartReadCommand(ReadCommand*) {}
void JsonMessage::StopReadCommand(ReadCommand*) {}

void JsonMessage::StartTryReadReference(TryReadReference* scope) { scope->objectName.clear(); }
void JsonMessage::StopTryReadReference(TryReadReference*) {}

void JsonMessage::StartReadComplexType(ReadComplexType*) { mTrees->openReadBracket(); }
void JsonMessage::StopReadComplexType(ReadComplexType*) { mTrees->closeReadBracket(); }
void JsonMessage::StartReadPair(ReadPair*) { mTrees->openReadBracket(); }
void JsonMessage::StopReadPair(ReadPair*) { mTrees->closeReadBracket(); }

void JsonMessage::StartReadArray(ReadArray* scope)
{
    mTrees->openReadBracket();
    scope->elementCount = mTrees->readers.back().array->Size();
}

void JsonMessage::StopReadArray(ReadArray*) { mTrees->closeReadBracket(); }

std::string JsonMessage::ReadTypeName() { return ""; }

bool JsonMessage::hasRdValue(const char* name) const
{
    return Trees::findValue(mTrees->readObject(), name) != nullptr;
}

bool JsonMessage::hasRdNonNullValue(const char* name) const
{
    const Value::Member* member = Trees::findValue(mTrees->readObject(), name);
    return member && !member->value.IsNull();
}

void JsonMessage::ReadStringFromObj(const char* name, std::string& value)
{
    const Value::Member* member = Trees::findValue(mTrees->readObject(), name);
    if (!member)
        return;
    if (!member->value.IsString())
        throwTypeError(member->value, "string");
    value.assign(member->value.GetString(), member->value.GetStringLength());
}

void JsonMessage::ReadSignedIntFromObj(const char* name, int& value)
{
    const Value::Member* member = Trees::findValue(mTrees->readObject(), name);
    if (!member)
        return;
    if (!member->value.IsInt())
        throwTypeError(member->value, "int");
    value = member->value.GetInt();
}

void JsonMessage::StartReadVariantArrayFromObj(const char* name)
{
    Trees& trees = *mTrees;
    const Value& array = trees.memberArray(trees.readObject(), name);
    const int member = static_cast<int>(Trees::findValue(trees.readRoot, name) - &*trees.readRoot.MemberBegin());
    trees.readers.push_back(Trees::ReadLevel{&array, 0, member});
}

void JsonMessage::StopReadVariantArrayFromObj()
{
    if (!mTrees->readers.empty())
        mTrees->readers.pop_back();
}

std::string JsonMessage::rdValueAsCompactString(const char* name) const
{
    return compactText(mTrees->memberArray(mTrees->readObject(), name));
}

// Text ------------------------------------------------------------------------------------

std::string JsonMessage::asCompactString() const { return compactText(mTrees->writeRoot); }

std::string JsonMessage::asCompactString(const char* name) const
{
    return compactText(mTrees->memberArray(mTrees->writeObject("naming a member"), name));
}

std::string JsonMessage::asPrettyString() const { return prettyText(mTrees->writeRoot); }

bool JsonMessage::HasUnparsedElements() const
{
    return !mTrees->readers.empty() && mTrees->readers.back().next < mTrees->readers.back().array->Size();
}

bool JsonMessage::HasUnparsedCommands() const { return HasUnparsedElements(); }

SmartPtr<SerialScatterGather> JsonMessage::GetBinaryPackage()
{
    SmartPtr<SerialScatterGather> package(new SerialScatterGather);
    package->textPart().write(asCompactString());
    return package;
}

std::ostream& JsonMessage::print(std::ostream& out) const { return out << asPrettyString(); }

} // namespace sl
