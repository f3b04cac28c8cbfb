// The JSON encoding: positional texts, the named members of the JSON-RPC envelope, and
// type-checked reads that fail by exceptions and leave the message as it was.
#include "deflate/CompressState.h"
#include "mem/MemoryAtomList.h"
#include "presentation/AddressLabel.h"
#include "presentation/JsonMessage.h"
#include "presentation/RapidJson.h"
#include "presentation/SerialScatterGather.h"
#include "support/MessageTestSupport.h"
#include "tools/NumericLocale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <zlib.h>

#include <climits>
#include <cmath>
#include <vector>
#include <functional>
#include <stdexcept>
#include <string>

using sl::JsonMessage;
using sl::Message;
using test_support::RunToolOnText;

namespace {

std::string jq(const std::string& json, const std::string& filter)
{
    // The -c option makes jq print compact text, so that its answer can be compared directly with
    // a message's compact text.
    return test_support::ToolAnswer("jq", json, {"-c", filter});
}

// The bytes as hex digits, for failure messages.
std::string hexOf(const std::string& bytes)
{
    static const char cDigits[] = "0123456789abcdef";
    std::string text;
    // The cast comes before the shift because a plain char may be negative, and a negative index
    // would point before the digit table. The low half needs no cast, as the mask leaves 0 to 15.
    // The byte 0xe7 gives "e7 ".
    for (const char c : bytes)
        text += {cDigits[static_cast<unsigned char>(c) >> 4], cDigits[c & 15], ' '};
    return text;
}

// The tests for malformed text rely on reset() returning normally for such text. The failure shows
// later, when the message is read.
SmartPtr<JsonMessage> loaded(const std::string& text)
{
    SmartPtr<JsonMessage> message(new JsonMessage);
    message->reset(text);
    return message;
}

} // namespace

TEST(JsonMessage, PositionalTexts)
{
    // One row: a writer run on a new message, and the exact text it must leave. The name tells the
    // rows apart in a failure.
    struct Case {
        const char* name;
        std::function<void(Message&)> write;
        const char* text;
    };
    const Case cases[] = {
        {"scalars",
         [](Message& m) {
             m.WriteSignedInt(5);
             m.WriteString("a");
             m.WriteBool(true);
         },
         "[5,\"a\",true]"},
        {"object then empty array",
         [](Message& m) {
             {
                 // The writer objects close their array when they are destroyed, so the inner
                 // block ends the pair before the next array is opened. Without it the empty array
                 // would land inside the pair, as [[1,2,[]]].
                 Message::WriteComplexType object(m, "sl:Pair");
                 m.WriteSignedInt(1);
                 m.WriteSignedInt(2);
             }
             // Opening and closing an array with no write in between must still leave "[]", so
             // that the positions of later elements hold.
             Message::WriteArray empty(m, false, "sl:array[xs:int]");
         },
         "[[1,2],[]]"},
        {"map of two entries",
         [](Message& m) {
             Message::WriteArray map(m, true, "sl:dict[xs:string,xs:int]");
             for (int i = 1; i <= 2; ++i) {
                 // The pair lives for one round of the loop, which closes each entry before the
                 // next begins. The nesting is message, map, entry: hence three opening brackets
                 // in the expected text.
                 Message::WritePair pair(m);
                 m.WriteString("k" + std::to_string(i));
                 m.WriteSignedInt(i);
             }
         },
         "[[[\"k1\",1],[\"k2\",2]]]"},
        {"unsigned as signed",
         [](Message& m) {
             // The highest unsigned values come out as -1, because their bits are taken as a
             // signed number of the same width. UnsignedValuesReadBack covers the way back.
             m.WriteUnsignedInt(4294967295u);
             m.WriteUnsignedLong(ULONG_MAX);
         },
         "[-1,-1]"},
        {"geometry",
         [](Message& m) {
             // Each shape is an array of its own around its numbers. The rectangle is built from
             // its edges but written with its extent: 11 - 1 = 10 and 22 - 2 = 20.
             m.WritePoint(hx::Point(3, 4));
             m.WriteRect(hx::Rect(1, 2, 11, 22));
         },
         "[[[3,4]],[[1,2,10,20]]]"},
        {"calls and references write nothing",
         [](Message& m) {
             // The label names an object and a call, yet neither the command nor the reference
             // adds an element, so a reader of JSON has to know by other means what it reads.
             const sl::AddressLabel label("a/b", "Ping");
             Message::WriteCommand command(m, label);
             Message::WriteReference reference(m, "sl:Session", "s");
         },
         "[]"},
        {"texts unescaped beyond ASCII",
         [](Message& m) { m.WriteString("Grüße \"/\\\n"); },
         "[\"Grüße \\\"/\\\\\\n\"]"},
    };
    for (const Case& c : cases) {
        JsonMessage message;
        c.write(message);
        EXPECT_EQ(message.asCompactString(), c.text) << c.name;
        std::string package;
        // The package handed out as binary must hold the same text as the compact string, with
        // nothing added before or after.
        message.GetBinaryPackage()->textPart().peek(package);
        EXPECT_EQ(package, c.text) << c.name;
        // An independent parser has to take the expected text and print it back unchanged, which
        // guards against a table row that is wrong in the same way as the writer.
        EXPECT_EQ(jq(c.text, "."), c.text) << c.name;
    }
}

TEST(JsonMessage, UnsignedValuesReadBack)
{
    // Both spellings of a highest value are accepted: the signed -1 that the writer produces, and
    // the unsigned number that another JSON writer would produce. The conversion of -1 wraps round
    // to UINT_MAX or ULONG_MAX.
    SmartPtr<JsonMessage> m = loaded("[-1,4294967295,-1,18446744073709551615,3]");
    unsigned int fromNegative = 0, fromUnsigned = 0;
    unsigned long longFromNegative = 0, longFromUnsigned = 0;
    double three = 0;
    m->ReadUnsignedInt(fromNegative);
    m->ReadUnsignedInt(fromUnsigned);
    m->ReadUnsignedLong(longFromNegative);
    m->ReadUnsignedLong(longFromUnsigned);
    // An integer is a valid text for a double, so 3 is read without a type error.
    m->ReadDouble(three);
    EXPECT_EQ(fromNegative, UINT_MAX);
    EXPECT_EQ(fromUnsigned, UINT_MAX);
    EXPECT_EQ(longFromNegative, ULONG_MAX);
    EXPECT_EQ(longFromUnsigned, ULONG_MAX);
    EXPECT_EQ(three, 3.0);
}

TEST(JsonMessage, NumberTextsConvertExactly)
{
    // NaN and -Infinity are not part of standard JSON, but the reader has to take them because the
    // writer produces them, as the end of this test shows.
    SmartPtr<JsonMessage> m = loaded("[0E55,-0.0,-1e308,NaN,-Infinity,123456789012345678901234567890,0.1,5e-324,"
                                     "4294967296,-9223372036854775808]");
    // Eight reads take the first eight elements and leave the position at 4294967296, which the
    // integer reads below depend on.
    std::vector<double> reals(8);
    for (double& real : reals)
        m->ReadDouble(real);
    EXPECT_EQ(reals[0], 0.0);
    // The sign bit is asked for because -0.0 == 0.0 holds, so a comparison would not notice a lost
    // sign.
    EXPECT_TRUE(std::signbit(reals[1]));
    EXPECT_EQ(reals[2], -1e308);
    EXPECT_TRUE(std::isnan(reals[3]));
    EXPECT_EQ(reals[4], -HUGE_VAL);
    EXPECT_EQ(reals[5], 123456789012345678901234567890.0);
    EXPECT_EQ(reals[6], 0.1);
    EXPECT_EQ(reals[7], 5e-324);
    int notAnInt = 0;
    // 4294967296 is 2^32 and does not fit an int. The failed read must leave the position where it
    // is, as the next read takes the same element as a long.
    EXPECT_THROW(m->ReadSignedInt(notAnInt), std::runtime_error);
    long wide = 0, lowest = 0;
    m->ReadSignedLong(wide);
    m->ReadSignedLong(lowest);
    EXPECT_EQ(wide, 4294967296L);
    EXPECT_EQ(lowest, LONG_MIN);

    JsonMessage written;
    written.WriteDouble(NAN);
    written.WriteDouble(-HUGE_VAL);
    // The nearest float to 1e-45 is the smallest one above zero, 2^-149. It is widened to double
    // before it is written, hence the many digits in the text.
    written.WriteFloat(1e-45f);
    EXPECT_EQ(written.asCompactString(), "[NaN,-Infinity,1.401298464324817e-45]");
}

TEST(JsonMessage, DecimalTextsReadAsTheCLibraryRoundsThem)
{
    // Short decimals and the longer ones around the 15-digit border, against strtod in the C
    // locale (the process's own may take a comma for the decimal sign).
    const std::vector<std::string> texts = {"3.25",  "-0.5",   "0.1",     "0.30000000000000004", "999999999999999.9",
                                            "123456789012345.6", "0.000000000000001", "-0.000",
                                            "1.7976931348623157", "2.2250738585072014", "8.5"};
    std::string array = "[";
    // The length is 1 while the array holds just its opening bracket, so the first number gets no
    // comma in front of it.
    for (const std::string& text : texts)
        array += (array.size() > 1 ? "," : "") + text;
    SmartPtr<JsonMessage> m = loaded(array + "]");
    for (const std::string& text : texts) {
        // The start value 1 equals none of the expected numbers, so a read that leaves the
        // variable alone is noticed.
        double real = 1;
        m->ReadDouble(real);
        const double expected = strtod_l(text.c_str(), nullptr, hx::tools::cNumericLocale());
        EXPECT_EQ(real, expected) << text;
        // This matters for "-0.000", whose value compares equal to 0.0 whether or not the minus
        // sign was kept.
        EXPECT_EQ(std::signbit(real), std::signbit(expected)) << text;
    }
}

TEST(JsonMessage, EnvelopeMembers)
{
    SmartPtr<JsonMessage> m = loaded(R"({"method":"kvs::get","params":[1],"id":["a",7]})");
    EXPECT_TRUE(m->hasRdValue("method"));
    EXPECT_FALSE(m->hasRdValue("error"));
    std::string method, untouched = "kept";
    m->ReadStringFromObj("method", method);
    // A member that is absent leaves the target as it was and throws nothing, so a caller can set
    // a default first. Asking for the text of an absent member, further down, does throw.
    m->ReadStringFromObj("result", untouched);
    EXPECT_EQ(method, "kvs::get");
    EXPECT_EQ(untouched, "kept");

    // From here to the matching stop call, positional reads take their elements from the member
    // "id" instead of the root. The two calls have to be paired.
    m->StartReadVariantArrayFromObj("id");
    std::string sender;
    unsigned int counter = 0;
    m->ReadString(sender);
    m->ReadUnsignedInt(counter);
    // Just the open array counts here: it is used up after "a" and 7, although the root has other
    // members.
    EXPECT_FALSE(m->HasUnparsedElements());
    m->StopReadVariantArrayFromObj();
    EXPECT_EQ(sender, "a");
    EXPECT_EQ(counter, 7u);
    EXPECT_EQ(m->rdValueAsCompactString("params"), "[1]");

    int notAnInt = 0;
    EXPECT_THROW(m->ReadSignedIntFromObj("method", notAnInt), std::runtime_error);
    EXPECT_THROW(m->StartReadVariantArrayFromObj("method"), std::runtime_error);
    EXPECT_THROW(m->rdValueAsCompactString("missing"), std::runtime_error);
    // The root is an object and the array of "id" is closed again, so a positional read has no
    // place to read from. That is reported as the end of the elements, not as a wrong type;
    // out_of_range is no runtime_error, so a handler for one does not catch the other.
    EXPECT_THROW(m->ReadSignedInt(notAnInt), std::out_of_range) << "no array is open";
}

TEST(JsonMessage, TextsThatAreNoJsonLoadAsNull)
{
    // The last text is nested one level deeper than allowed. It is balanced and otherwise valid,
    // so the depth alone makes it fail.
    for (const std::string& text : {std::string("not json"), std::string("[1,"), std::string(""),
                                     std::string(JsonMessage::kMaxNesting + 1, '[') +
                                         std::string(JsonMessage::kMaxNesting + 1, ']')}) {
        SmartPtr<JsonMessage> m = loaded(text);
        try {
            m->hasRdValue("method");
            // Reached when no exception came. The try block is used instead of EXPECT_THROW
            // because the message has to be checked too: it shows that the root is null.
            ADD_FAILURE() << "no type error for " << text;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "value type is null not object");
        }
        EXPECT_FALSE(m->HasUnparsedElements());
    }
    // The limit itself is still allowed: exactly kMaxNesting levels load, and the root then has
    // its one nested element to read.
    SmartPtr<JsonMessage> deepEnough =
        loaded(std::string(JsonMessage::kMaxNesting, '[') + std::string(JsonMessage::kMaxNesting, ']'));
    EXPECT_TRUE(deepEnough->HasUnparsedElements());
}

// Text that is not UTF-8, raw or escaped, makes the whole message malformed; well-formed
// characters of every length read back.
TEST(JsonMessage, TextsThatAreNotUtf8LoadAsNull)
{
    for (const std::string& text : {
             std::string("[\"a\xff\"]"),                   // no lead byte
             std::string("[\"\xc3\"]"),                    // cut short
             std::string("[\"\xc0\xaf\"]"),                // overlong "/"
             std::string("[\"\xe0\x80\xaf\"]"),            // overlong, three bytes
             std::string("[\"\xed\xa0\x80\"]"),            // a surrogate, raw
             std::string("[\"\\udc00\"]"),                 // a lone low surrogate, escaped
             std::string("[\"\xf4\x90\x80\x80\"]"),        // beyond U+10FFFF
             std::string("[\"\x80\"]"),                    // a stray continuation byte
             std::string("{\"method\":1,\"\xfe\":2}"),     // in a member name
         }) {
        SmartPtr<JsonMessage> m = loaded(text);
        // Two checks are needed to tell a refused text from a loaded one. A loaded array would
        // still have its element unread, and a loaded object would answer the question for a
        // member without throwing.
        EXPECT_FALSE(m->HasUnparsedElements()) << hexOf(text);
        EXPECT_THROW(m->hasRdValue("method"), std::runtime_error) << hexOf(text);
    }
    SmartPtr<JsonMessage> m = loaded("[\"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\\ud83d\\ude00\xf4\x8f\xbf\xbf\"]");
    std::string text;
    m->ReadString(text);
    EXPECT_EQ(text, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf");
}

// A text that is not UTF-8 (as an XML message may bring one) is written with U+FFFD for each
// ill-formed part, so that the record reads back; well-formed text is written as it is.
TEST(JsonMessage, TextsThatAreNotUtf8AreWrittenWithReplacementCharacters)
{
    const std::string r = "\xef\xbf\xbd";
    struct Case {
        std::string text;
        std::string written;
    };
    // The count of replacements follows the parts. A beginning that could still have become a
    // character counts as one part, so e2 82 gives one. In e0 80 af the second byte can never
    // follow the first, so each byte stands alone and gives three.
    for (const Case& c : {
             // The literal is split after \xe7 because a hex escape takes every hex digit that
             // follows, and the "e" of "en" would become part of it.
             Case{"/var/log/sitzun\xe7" "en", "/var/log/sitzun" + r + "en"}, // a Latin-1 byte
             Case{"a\xff", "a" + r},                                     // no lead byte
             Case{"\x80\xbf", r + r},                                     // stray continuation bytes
             Case{"\xe2\x82", r},                                         // cut short at the end
             Case{"\xe2\x82x", r + "x"},                                  // cut short before a letter
             Case{"\xc0\xaf", r + r},                                     // overlong "/"
             Case{"\xe0\x80\xaf", r + r + r},                             // overlong, three bytes
             Case{"\xed\xa0\x80", r + r + r},                             // a surrogate
             Case{"\xf4\x90\x80\x80", r + r + r + r},                      // beyond U+10FFFF
             Case{"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80"}, // well-formed
         }) {
        // Array elements and named members are written by different calls, so each text goes
        // through both.
        for (const bool member : {false, true}) {
            JsonMessage message;
            if (member) {
                // Named members need an object as root; on an array root WriteStringToObj throws.
                message.resetToObj();
                message.WriteStringToObj("text", c.text);
            } else {
                message.WriteString(c.text);
            }
            // Reading the text back also proves that it is well-formed, since ill-formed UTF-8
            // would have made the whole message null.
            SmartPtr<JsonMessage> read = loaded(message.asCompactString());
            std::string text;
            if (member)
                read->ReadStringFromObj("text", text);
            else
                read->ReadString(text);
            EXPECT_EQ(text, c.written) << hexOf(c.text) << (member ? " as a member" : "");
        }
    }
}

// Every reader refuses the kinds it does not take, and a failed read consumes nothing.
TEST(JsonMessage, ReadsAreTypeChecked)
{
    // One row: a single element, a reader that must refuse it, and the exact text of the error.
    // The reader's name is there for the failure output.
    struct Case {
        const char* element;
        const char* reader;
        std::function<void(Message&)> read;
        const char* error;
    };
    // The error names the kind found and the kind wanted. 5000000000 is an integer but above
    // INT_MAX, hence "integer not int". The last row passes the type check and fails later: "AAAA"
    // is valid base64 for three zero bytes, which are no zlib stream.
    const Case cases[] = {
        {"1", "ReadBool", [](Message& m) { bool v; m.ReadBool(v); }, "value type is integer not bool"},
        {"\"5\"", "ReadSignedInt", [](Message& m) { int v; m.ReadSignedInt(v); }, "value type is string not int"},
        {"5000000000", "ReadSignedInt", [](Message& m) { int v; m.ReadSignedInt(v); }, "value type is integer not int"},
        {"1.5", "ReadSignedShort", [](Message& m) { short v; m.ReadSignedShort(v); }, "value type is real not int"},
        {"1.5", "ReadUnsignedInt", [](Message& m) { unsigned v; m.ReadUnsignedInt(v); }, "value type is real not integer"},
        {"null", "ReadSignedLong", [](Message& m) { long v; m.ReadSignedLong(v); }, "value type is null not integer"},
        {"true", "ReadDouble", [](Message& m) { double v; m.ReadDouble(v); }, "value type is bool not real"},
        {"7", "ReadString", [](Message& m) { std::string v; m.ReadString(v); }, "value type is integer not string"},
        {"[]", "ReadBinary", [](Message& m) { hx::mem::MemoryAtomList v; m.ReadBinary(v); }, "value type is array not string"},
        {"\"x\"", "ReadComplexType", [](Message& m) { Message::ReadComplexType v(m); }, "value type is string not array"},
        {"{}", "ReadArray", [](Message& m) { Message::ReadArray v(m); }, "value type is object not array"},
        {"\"AAAA\"", "ReadBinary", [](Message& m) { hx::mem::MemoryAtomList v; m.ReadBinary(v); }, "a binary value is damaged or larger than 67108864 bytes"},
    };
    for (const Case& c : cases) {
        SmartPtr<JsonMessage> m = loaded(std::string("[") + c.element + "]");
        try {
            c.read(*m);
            ADD_FAILURE() << c.reader << " took " << c.element;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error) << c.reader;
        }
        // The array has one element, so anything left unread means that the refused element is
        // still there.
        EXPECT_TRUE(m->HasUnparsedElements()) << c.reader << " consumed " << c.element;
    }
}

TEST(JsonMessage, ReadingPastTheEndThrowsOutOfRange)
{
    SmartPtr<JsonMessage> m = loaded("[[1],2]");
    {
        // While this object lives, reads are confined to the inner array; its destruction moves
        // the outer position on to the element after it.
        Message::ReadArray array(*m);
        EXPECT_EQ(array.elementCount, 1u);
        int value = 0;
        m->ReadSignedInt(value);
        // The end of the inner array is a border: the read must throw and not go on to the 2 of
        // the outer array. The target keeps the 1 from the read before.
        EXPECT_THROW(m->ReadSignedInt(value), std::out_of_range);
        EXPECT_EQ(value, 1);
    }
    int two = 0;
    m->ReadSignedInt(two);
    EXPECT_EQ(two, 2);
    EXPECT_THROW(m->ReadSignedInt(two), std::out_of_range);
    // Opening an array past the end fails in the same way as reading a scalar there, not with a
    // type error.
    EXPECT_THROW({ Message::ReadArray array(*m); }, std::out_of_range);
}

TEST(JsonMessage, FailedReadsConsumeNothing)
{
    SmartPtr<JsonMessage> m = loaded("[7,\"s\"]");
    std::string text;
    // The 7 is refused as a string and stays the next element, so the int read below gets it and
    // "s" still follows in its place.
    EXPECT_THROW(m->ReadString(text), std::runtime_error);
    int seven = 0;
    m->ReadSignedInt(seven);
    m->ReadString(text);
    EXPECT_EQ(seven, 7);
    EXPECT_EQ(text, "s");
}

TEST(JsonMessage, NoReferencesAndNoTypeNames)
{
    // Type names, references and commands have no place in the positional text, so asking for them
    // gives an empty or negative answer instead of an exception. That lets code shared with other
    // encodings ask without knowing the format.
    SmartPtr<JsonMessage> m = loaded("[[1]]");
    EXPECT_EQ(m->ReadTypeName(), "");
    {
        Message::TryReadReference reference(*m);
        EXPECT_EQ(reference.objectName, "");
    }
    Message::ReadCommand command(*m);
    EXPECT_FALSE(command.found);
}

TEST(JsonMessage, BinaryValuesAreBase64OfAZlibStream)
{
    JsonMessage message;
    message.WriteBinary(hx::mem::MemoryAtomList("hello", 5));
    message.WriteBinary(hx::mem::MemoryAtomList());
    const std::string text = message.asCompactString();
    // An empty value is written as an empty string, not as the compressed form of nothing.
    EXPECT_EQ(jq(text, ".[1]"), "\"\"");
    // The zlib header of a 16 KiB window (0x68) and the text's closing line feed, escaped.
    EXPECT_EQ(text.substr(0, 3), "[\"a");
    EXPECT_NE(text.find("\\n\""), std::string::npos);

    SmartPtr<JsonMessage> reader = loaded(text);
    hx::mem::MemoryAtomList hello, empty;
    reader->ReadBinary(hello);
    reader->ReadBinary(empty);
    std::string bytes;
    hello.peek(bytes);
    EXPECT_EQ(bytes, "hello");
    EXPECT_TRUE(empty.empty());
}

TEST(JsonMessage, BinaryValuesInflateOnlyToTheLimit)
{
    // zlib streams of zeros up to and one byte beyond the limit: texts of some 90 KB.
    const std::string zeros(1 << 20, '\0');
    // The first round builds a value of exactly the limit, the second adds one byte to it.
    for (const uint32_t extra : {0u, 1u}) {
        hx::CompressState& compressor = *hx::CompressStateSingleton::get();
        // The compressor is shared by way of a singleton and used in both rounds, so its state is
        // set up anew before each stream.
        compressor.initializeCompressionStates(1);
        hx::mem::MemoryAtomList compressed;
        // The shift counts blocks of 1 MiB; for a limit of 67108864 bytes that makes 64 rounds
        // over the same block of zeros.
        for (uint32_t i = 0; i < JsonMessage::kMaxBinarySize >> 20; ++i)
            compressed.compress(compressor.stream(), zeros.data(), static_cast<uint32_t>(zeros.size()), false,
                                Z_NO_FLUSH);
        // Z_FINISH ends the stream. The call is needed even when extra is 0, because the
        // compressor may still hold output and the checksum has yet to be written.
        compressed.compress(compressor.stream(), zeros.data(), extra, true, Z_FINISH);
        hx::mem::MemoryAtomList base64;
        hx::mem::MemoryAtomList::base64(base64, compressed);
        std::string text;
        base64.peek(text);

        JsonMessage message;
        // In JSON a binary value is an ordinary string, so the prepared base64 text can be written
        // as one and read by ReadBinary.
        message.WriteString(text);
        SmartPtr<JsonMessage> reader = loaded(message.asCompactString());
        hx::mem::MemoryAtomList value;
        if (extra == 0) {
            reader->ReadBinary(value);
            EXPECT_EQ(value.length(), JsonMessage::kMaxBinarySize);
        } else {
            EXPECT_THROW(reader->ReadBinary(value), std::runtime_error);
            // A value that is too large must not leave its first part behind in the target.
            EXPECT_TRUE(value.empty());
        }
    }
}

TEST(JsonMessage, TextsMayHoldZeroBytes)
{
    JsonMessage message;
    // The length is given because a string made from the bare literal would end at the zero byte.
    message.WriteString(std::string("a\0b", 3));
    EXPECT_EQ(message.asCompactString(), "[\"a\\u0000b\"]");
    SmartPtr<JsonMessage> reader = loaded(message.asCompactString());
    std::string text;
    reader->ReadString(text);
    EXPECT_EQ(text, std::string("a\0b", 3));
}

// Long strings read exactly as RapidJSON's own document reads them: escapes, raw UTF-8 and the
// end of the text at every place in and across the blocks that plain runs are passed in, and
// leading byte-order-mark bytes passed over.
TEST(JsonMessage, LongStringsReadAsRapidJsonReadsThem)
{
    std::vector<std::string> texts;
    for (const std::string special : {"\\n", "\\\"", "\\\\", "\\u0000", "\\u00e4", "\xc3\xa4", "\xf0\x9f\x98\x80"})
        for (size_t at = 0; at < 40; ++at)
            texts.push_back("[\"" + std::string(at, 'r') + special + std::string(40 - at, 's') + "\",1]");
    texts.push_back("[\"" + std::string(100000, 'l') + "\"]");
    for (const std::string& text : texts) {
        rapidjson::Document reference;
        reference.Parse(text.data(), text.size());
        ASSERT_FALSE(reference.HasParseError()) << text;
        std::string read;
        // The temporary message lives to the end of this statement, so it is still there while the
        // string is read into its own variable.
        loaded(text)->ReadString(read);
        EXPECT_EQ(read, std::string(reference[0].GetString(), reference[0].GetStringLength())) << text;
    }
    // With no closing quote the text is malformed at every length, and the scan for the quote must
    // stop at the end of the text. The message is then null and has nothing to read.
    for (size_t length = 0; length < 40; ++length) {
        SmartPtr<JsonMessage> unterminated = loaded("[\"" + std::string(length, 'u'));
        EXPECT_FALSE(unterminated->HasUnparsedElements()) << length;
    }
    std::string marked;
    loaded("\xef\xbb\xbf[\"x\"]")->ReadString(marked);
    EXPECT_EQ(marked, "x");
}

// The writer that appends strings and raw values in bulk writes RapidJSON's own text: every
// byte value between plain runs, quotes, backslashes, NUL and bytes that are not UTF-8.
TEST(JsonMessage, BulkWriterWritesRapidJsonsText)
{
    std::vector<std::string> texts{"", "a plain run", "\"quoted\" \\ and /", std::string("nul\0inside", 10),
                                   "\xc3\xa4 and a raw \xff", "\x1f\x7f\x80"};
    for (int byte = 0; byte < 256; ++byte)
        texts.push_back("ab" + std::string(1, static_cast<char>(byte)) + "cd");
    // Escapes at every place in and across the blocks that plain runs are searched in.
    for (const char special : {'"', '\\', '\n', '\x01'})
        for (size_t at = 0; at < 40; ++at)
            texts.push_back(std::string(at, 'r') + special + std::string(40 - at, 's') + special);
    // Escapes that need more room than made for the text at first.
    texts.push_back(std::string(300, '\x01'));
    texts.push_back(std::string(300, 's') + std::string(300, '\n') + "e");
    // A generic lambda, so that both writers get the very same calls. Strings and raw values
    // follow each other, which also checks the commas and colons around a raw value.
    const auto write = [](auto& writer, const std::string& text) {
        writer.StartObject();
        writer.Key("text");
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        writer.Key("raw");
        // The 7 is the length of the raw text, quotes included. The writer copies the text without
        // parsing it.
        writer.RawValue("[1,\"x\"]", 7, rapidjson::kArrayType);
        writer.EndObject();
    };
    for (const std::string& text : texts) {
        sl::JsonTextOutput bulk;
        sl::JsonTextWriter<> bulkWriter(bulk);
        write(bulkWriter, text);
        rapidjson::StringBuffer plain;
        rapidjson::Writer<rapidjson::StringBuffer> plainWriter(plain);
        write(plainWriter, text);
        EXPECT_EQ(bulk.text, std::string(plain.GetString(), plain.GetSize())) << hexOf(text);
    }
}

TEST(JsonMessage, ObjectRootKeepsMemberOrder)
{
    JsonMessage message;
    message.resetToObj();
    // On an object root, positional writes go to an array member "Msg", which takes its place in
    // the order at the first such write. The 2 written later joins the same array, behind "method"
    // and "n" in time but not in the text.
    message.WriteSignedInt(1);
    message.WriteStringToObj("method", "kvs::get");
    message.WriteSignedIntToObj("n", 3);
    message.WriteSignedInt(2);
    // Positional writes now go to the member "id".
    message.StartWriteVariantArrayToObj("id");
    message.WriteString("a");
    // A named write still goes to the root while "id" is open, and the 7 after it continues "id".
    // A name used twice is appended again; the earlier member is not replaced.
    message.WriteStringToObj("method", "again");
    message.WriteSignedInt(7);
    const char* expected = R"({"Msg":[1,2],"method":"kvs::get","n":3,"id":["a",7],"method":"again"})";
    EXPECT_EQ(message.asCompactString(), expected);
    EXPECT_EQ(message.asCompactString("id"), R"(["a",7])");
    EXPECT_EQ(jq(expected, ".n"), "3");

    message.resetToArray();
    EXPECT_EQ(message.asCompactString(), "[]");
    // The reset dropped the object root along with its members, and an array has no place for a
    // named one.
    EXPECT_THROW(message.WriteStringToObj("x", "y"), std::runtime_error);
}

TEST(JsonMessage, CopiesKeepTheirOwnRootsAndPositions)
{
    JsonMessage message;
    message.resetToObj();
    message.WriteSignedInt(1);
    // This array stays open to the end of the test, so the copy below is made in the middle of
    // writing.
    Message::WriteArray open(message, false, "sl:array[xs:int]");
    message.WriteSignedInt(2);
    // Loading a text replaces what is read and leaves what has been written: the 1 and the 2 are
    // still there in the comparisons below.
    message.reset("[[5,6],7]");
    {
        Message::ReadArray reading(message);
        int five = 0;
        message.ReadSignedInt(five);

        // The copy takes over both positions, inside the open written array and after the 5 in the
        // array being read. From here on neither message may change the other.
        JsonMessage copy(message);
        message.WriteSignedInt(3);
        copy.WriteSignedInt(4);
        EXPECT_EQ(message.asCompactString(), R"({"Msg":[1,[2,3]]})");
        EXPECT_EQ(copy.asCompactString(), R"({"Msg":[1,[2,4]]})");
        int six = 0;
        copy.ReadSignedInt(six);
        EXPECT_EQ(six, 6);
    }
    int seven = 0;
    message.ReadSignedInt(seven);
    // The original never read the 6; closing its inner array skips what is left there. The 6 read
    // through the copy did not move this position either.
    EXPECT_EQ(seven, 7);
}

TEST(JsonMessage, PrettyTextForLogs)
{
    JsonMessage message;
    message.WriteSignedInt(1);
    {
        Message::WriteComplexType object(message, "t");
        message.WriteString("x");
    }
    std::ostringstream dump;
    // The cast picks the output operator for the base type, which must still give the JSON text of
    // the actual message.
    dump << static_cast<const Message&>(message);
    EXPECT_EQ(dump.str(), message.asPrettyString());
    EXPECT_EQ(jq(dump.str(), "."), R"([1,["x"]])");
}
