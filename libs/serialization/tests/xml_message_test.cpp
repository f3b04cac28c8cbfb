// The XML encoding: the document forms, compact arrays, the binary appendix, reading and the
// checks on what a peer sends.
#include "mem/MemoryAtomList.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"
#include "support/MessageTestSupport.h"
#include "graphic/Geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

using sl::Message;
using sl::XmlMessage;
using test_support::RunToolOnText;

namespace {

// Gives the text part only; the bytes of binary values lie in the package's other part. The Msg
// element and the closing empty line are included, so comparisons cover the whole document.
std::string packageText(XmlMessage& message)
{
    std::string text;
    message.GetBinaryPackage()->textPart().peek(text);
    return text;
}

// Has a separate XML parser read the document, so a mistake that the writer and reader of
// XmlMessage share would still show.
std::string xpath(const std::string& document, const std::string& expression)
{
    return test_support::ToolAnswer("xmllint", document, {"--xpath", expression});
}

// Many callers pass a temporary string and read the message after it is gone, so the message must
// not depend on the caller's text once Initialize has returned.
SmartPtr<XmlMessage> loaded(const std::string& text, const hx::mem::MemoryAtomList& appendix = {})
{
    SmartPtr<XmlMessage> message(new XmlMessage);
    message->Initialize(text.c_str(), appendix);
    return message;
}

// A call carrying one value of every document form.
void writeTypicalCall(XmlMessage& m)
{
    const sl::AddressLabel label("a/b", "Ping", true);
    // Closes the Cmd element when it goes out of scope, so it needs a name and has to outlive
    // every argument written below.
    Message::WriteCommand command(m, label);
    m.WriteSignedInt(5);
    m.WriteBool(true);
    m.WritePoint(hx::Point(3, 4));
    {
        // The braces set where the array ends: the destructor closes it, and whatever follows is
        // the next argument. No count is passed in; the two strings written give arraySize="2".
        Message::WriteArray strings(m, false, "sl:array[xs:string]");
        m.WriteString("a#b");
        m.WriteString("c");
    }
    { Message::WriteArray none(m, false, "sl:array[xs:int]"); }
    {
        Message::WriteArray one(m, false, "sl:array[xs:long]");
        m.WriteSignedLong(-7);
    }
    {
        // The true flag gives the elements a Val each instead of one joined text. The size counts
        // pairs, so two pairs give arraySize="2" over four values.
        Message::WriteArray map(m, true, "sl:dict[xs:string,xs:int]");
        for (int i = 1; i <= 2; ++i) {
            Message::WritePair pair(m);
            m.WriteString("k" + std::to_string(i));
            m.WriteSignedInt(i);
        }
    }
    { Message::WriteReference reference(m, "sl:Session", "sessions/one"); }
}

// Compared character by character, tabs included. An int carries no type, since xs:int is what a
// missing type means. In the string array a "#" within a string is escaped by a backslash and
// #quot; parts the strings, so "a#b" and "c" become a\#b#quot;c. An array of one element carries
// no arraySize.
const char* const kTypicalCallText =
    "<Msg>\n"
    "\t<Cmd ref=\"a/b\" foo=\"Ping\" isStatic=\"true\">\n"
    "\t\t<Val val=\"5\"/>\n"
    "\t\t<Val type=\"xs:boolean\" val=\"true\"/>\n"
    "\t\t<Val type=\"sl:Point\" isComplex=\"true\">\n"
    "\t\t\t<Val type=\"sl:array[xs:int]\" arraySize=\"2\">3,4</Val>\n"
    "\t\t</Val>\n"
    "\t\t<Val type=\"sl:array[xs:string]\" arraySize=\"2\">a\\#b#quot;c</Val>\n"
    "\t\t<Val type=\"sl:array[xs:int]\" arraySize=\"0\"/>\n"
    "\t\t<Val type=\"sl:array[xs:long]\">-7</Val>\n"
    "\t\t<Val type=\"sl:dict[xs:string,xs:int]\" arraySize=\"2\" isComplex=\"true\">\n"
    "\t\t\t<Val type=\"xs:string\" val=\"k1\"/>\n"
    "\t\t\t<Val val=\"1\"/>\n"
    "\t\t\t<Val type=\"xs:string\" val=\"k2\"/>\n"
    "\t\t\t<Val val=\"2\"/>\n"
    "\t\t</Val>\n"
    "\t\t<Val type=\"sl:Session\" isComplex=\"true\" isRef=\"true\" val=\"sessions/one\"/>\n"
    "\t</Cmd>\n"
    "</Msg>\n"
    "\n";

} // namespace

TEST(XmlMessage, CallsCarryTargetMethodAndStaticMark)
{
    struct Case {
        bool isStatic;
        const char* text;
    };
    // The static mark is written only when true, so the reader has to take its absence as false.
    for (const Case& c : {Case{false, "<Msg>\n\t<Cmd ref=\"a/b\" foo=\"Ping\"/>\n</Msg>\n\n"},
                          Case{true, "<Msg>\n\t<Cmd ref=\"a/b\" foo=\"Ping\" isStatic=\"true\"/>\n</Msg>\n\n"}}) {
        XmlMessage message;
        { Message::WriteCommand command(message, sl::AddressLabel("a/b", "Ping", c.isStatic)); }
        // The block above has ended the command by now. Nothing was written inside it, hence the
        // self-closing Cmd, which reads back without arguments.
        const std::string text = packageText(message);
        EXPECT_EQ(text, c.text);

        SmartPtr<XmlMessage> reader = loaded(text);
        EXPECT_TRUE(reader->HasUnparsedCommands());
        Message::ReadCommand command(*reader);
        EXPECT_TRUE(command.found);
        EXPECT_FALSE(command.hasArguments);
        EXPECT_EQ(command.targetPath, "a/b");
        EXPECT_EQ(command.methodName, "Ping");
        EXPECT_EQ(command.isStatic, c.isStatic);
    }
}

TEST(XmlMessage, TypicalCallText)
{
    XmlMessage message;
    writeTypicalCall(message);
    const std::string text = packageText(message);
    EXPECT_EQ(text, kTypicalCallText);

    // With --noout the tool prints no document, and exit code 0 says that the text is well formed.
    EXPECT_EQ(RunToolOnText("xmllint", text, {"--noout"}).exitCode, 0);
    EXPECT_EQ(xpath(text, "string(/Msg/Cmd/@foo)"), "Ping");
    EXPECT_EQ(xpath(text, "string(/Msg/Cmd/Val[@type='sl:Point']/Val/@arraySize)"), "2");
    // A pair has no element of its own: the keys and values are direct children, two for each
    // pair.
    EXPECT_EQ(xpath(text, "count(/Msg/Cmd/Val[@type='sl:dict[xs:string,xs:int]']/Val)"), "4");
    EXPECT_EQ(xpath(text, "string(/Msg/Cmd/Val[@isRef='true']/@val)"), "sessions/one");
}

TEST(XmlMessage, TypicalCallReadsBack)
{
    XmlMessage message;
    writeTypicalCall(message);
    SmartPtr<XmlMessage> m = loaded(packageText(message));
    Message::ReadCommand command(*m);
    ASSERT_TRUE(command.found);
    EXPECT_TRUE(command.hasArguments);
    // Asking for the type does not take the value, as the 5 is still there to be read below. Its
    // element names no type, so this is the default.
    EXPECT_EQ(m->ReadTypeName(), "xs:int");
    int five = 0;
    bool flag = false;
    hx::Point point;
    m->ReadSignedInt(five);
    m->ReadBool(flag);
    m->ReadPoint(point);
    EXPECT_EQ(five, 5);
    EXPECT_TRUE(flag);
    EXPECT_EQ(point, hx::Point(3, 4));
    {
        // Mirrors the writer's block: the end of the scope leaves the array, and only then is the
        // next argument in turn.
        Message::ReadArray strings(*m);
        EXPECT_FALSE(strings.isComplex);
        ASSERT_EQ(strings.elementCount, 2u);
        std::string a, c;
        m->ReadString(a);
        m->ReadString(c);
        EXPECT_EQ(a, "a#b");
        EXPECT_EQ(c, "c");
    }
    {
        Message::ReadArray none(*m);
        EXPECT_EQ(none.elementCount, 0u);
    }
    {
        // The text gives no size here, and a missing size means one element.
        Message::ReadArray one(*m);
        EXPECT_EQ(one.elementCount, 1u);
        long value = 0;
        m->ReadSignedLong(value);
        EXPECT_EQ(value, -7);
    }
    {
        Message::ReadArray map(*m);
        EXPECT_TRUE(map.isComplex);
        EXPECT_EQ(map.elementCount, 2u);
        for (int i = 1; i <= 2; ++i) {
            Message::ReadPair pair(*m);
            std::string key;
            int value = 0;
            m->ReadString(key);
            m->ReadSignedInt(value);
            EXPECT_EQ(key, "k" + std::to_string(i));
            EXPECT_EQ(value, i);
        }
    }
    {
        Message::TryReadReference reference(*m);
        EXPECT_EQ(reference.objectName, "sessions/one");
    }
    // An empty type name marks the end: every argument has been taken.
    EXPECT_EQ(m->ReadTypeName(), "");
}

TEST(XmlMessage, BinaryValuesShareTheAppendix)
{
    XmlMessage message;
    // Only the size goes into the text, while the bytes are added to one appendix in writing
    // order, here 3 + 5 = 8.
    message.WriteBinary(hx::mem::MemoryAtomList("abc", 3));
    message.WriteBinary(hx::mem::MemoryAtomList("defgh", 5));
    SmartPtr<sl::SerialScatterGather> package = message.GetBinaryPackage();
    EXPECT_EQ(package->binaryPart().length(), 8u);
    std::string text;
    package->textPart().peek(text);
    EXPECT_EQ(text, "<Msg>\n\t<Val type=\"sl:byteArray\" val=\"3\"/>\n\t<Val type=\"sl:byteArray\" val=\"5\"/>\n</Msg>\n\n");

    XmlMessage reader;
    reader.Initialize(*package, SmartPtr<sl::TypeRepository>());
    hx::mem::MemoryAtomList first, second;
    // The text holds no offsets, so each value's place follows from the sizes read before it:
    // "abc" takes bytes 0 to 2 and "defgh" the five after them.
    reader.ReadBinary(first);
    reader.ReadBinary(second);
    std::string a, b;
    first.peek(a);
    second.peek(b);
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(b, "defgh");
    EXPECT_EQ(package->binaryPart().length(), 8u) << "the package keeps its bytes";
}

TEST(XmlMessage, CompactArrayTexts)
{
    struct Case {
        const char* text;
        std::vector<std::string> strings;
    };
    // A backslash protects the character after it. In the third row the first backslash protects
    // the second, which leaves the "#" free to begin a separator: the result is "x\" and "y". A
    // comma does not part strings, so "1,2" stays one element.
    const Case cases[] = {
        {"a#quot;b", {"a", "b"}},
        {"a\\#b#quot;c", {"a#b", "c"}},
        {"x\\\\#quot;y", {"x\\", "y"}},
        {"1,2", {"1,2"}},
    };
    for (const Case& c : cases) {
        // The size is taken from the expected strings, so it agrees with the elements present and
        // the row tests the splitting alone.
        const std::string document = "<Msg><Val type=\"sl:array[xs:string]\" arraySize=\"" +
                                     std::to_string(c.strings.size()) + "\">" + c.text + "</Val></Msg>";
        SmartPtr<XmlMessage> m = loaded(document);
        Message::ReadArray array(*m);
        ASSERT_EQ(array.elementCount, c.strings.size()) << c.text;
        for (const std::string& expected : c.strings) {
            std::string value;
            m->ReadString(value);
            EXPECT_EQ(value, expected) << c.text;
        }
    }
}

TEST(XmlMessage, SplitArrayTextIsJoined)
{
    // The CDATA section breaks the content into the pieces "1,", "2," and "3". They have to be
    // joined before splitting, or fewer than the three announced elements would be found. The 4
    // shows that reading goes on correctly behind the array.
    SmartPtr<XmlMessage> m =
        loaded("<Msg><Val type=\"sl:array[xs:int]\" arraySize=\"3\">1,<![CDATA[2,]]>3</Val><Val val=\"4\"/></Msg>");
    std::vector<int> values;
    {
        Message::ReadArray array(*m);
        for (uint32_t i = 0; i < array.elementCount; ++i) {
            values.push_back(0);
            m->ReadSignedInt(values.back());
        }
    }
    // emplace_back returns a reference to the new zero, which serves as the target of the read.
    m->ReadSignedInt(values.emplace_back());
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3, 4}));
}

TEST(XmlMessage, BoolTexts)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // Unlike a number, a text that is not recognised is not refused: the empty one and "no" both
    // set the target to false.
    for (const Case& c : {Case{"y", true}, Case{"1", true}, Case{"True", true}, Case{"false", false},
                          Case{"", false}, Case{"no", false}}) {
        SmartPtr<XmlMessage> m = loaded(std::string("<Msg><Val type=\"xs:boolean\" val=\"") + c.text + "\"/></Msg>");
        // Starts as the opposite, so a read that changed nothing would be noticed.
        bool value = !c.expected;
        m->ReadBool(value);
        EXPECT_EQ(value, c.expected) << c.text;
    }
}

TEST(XmlMessage, DocumentWithoutMsgIsReadFromItsRoot)
{
    SmartPtr<XmlMessage> m = loaded("<Val val=\"7\"/>");
    EXPECT_EQ(m->ReadTypeName(), "xs:int");
    int value = 0;
    m->ReadSignedInt(value);
    EXPECT_EQ(value, 7);
}

TEST(XmlMessage, ReadsBeyondTheTextLeaveTargetsUnchanged)
{
    SmartPtr<XmlMessage> m = loaded("<Msg><Val val=\"1\"/></Msg>");
    int value = 0;
    m->ReadSignedInt(value);
    EXPECT_EQ(value, 1);
    // The only value is already taken, so this read finds nothing and the 1 has to stay.
    m->ReadSignedInt(value);
    std::string text = "kept";
    m->ReadString(text);
    tm time{};
    time.tm_year = 99;
    m->ReadDateTime(time);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(text, "kept");
    // The time is the exception among the three: it does not keep its old content, and the year
    // goes from 99 to 0.
    EXPECT_EQ(time.tm_year, 0);

    // An unclosed element, an empty text and plain words all end the same way: there is nothing to
    // read, and each question gets its empty answer.
    for (const char* broken : {"<Msg><Val>", "", "not xml"}) {
        SmartPtr<XmlMessage> unparsed = loaded(broken);
        EXPECT_EQ(unparsed->ReadTypeName(), "");
        EXPECT_FALSE(unparsed->HasUnparsedCommands());
        Message::ReadCommand command(*unparsed);
        EXPECT_FALSE(command.found);
    }
}

// A NUL cannot be written back into XML: a value that holds one is refused, and the value
// after it still reads.
TEST(XmlMessage, ValuesWithACharacterReferenceToNulAreRefused)
{
    // The forms without digits are treated like those that spell out zero.
    for (const char* reference : {"&#0;", "&#x0;", "&#;", "&#x;"}) {
        SCOPED_TRACE(reference);
        SmartPtr<XmlMessage> m =
            loaded(std::string("<Msg><Val val=\"a") + reference + "b\"/><Val val=\"next\"/></Msg>");
        std::string text = "kept", next;
        m->ReadString(text);
        m->ReadString(next);
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(next, "next");
    }
}

// What a peer sends is checked: numbers, array sizes and binary sizes.
TEST(XmlMessage, NumberTextsOfWrongFormOrRangeAreRefused)
{
    struct Case {
        const char* text;
        int asInt;
        unsigned int asUnsigned;
    };
    // No row contains this number, so finding it after a read means that the target was left
    // alone.
    const int kept = 42;
    // The whole text has to be a number: "12ab" is not read as 12, nor "1.5" as 1. "-1" wraps to
    // UINT_MAX for the unsigned target, while 4294967295 fits only the unsigned one. "-2147483649"
    // is one below the smallest 32-bit int and is refused for both.
    const Case cases[] = {
        {"12", 12, 12u},
        {"-1", -1, UINT_MAX},
        {"4294967295", kept, UINT_MAX},
        {"12ab", kept, kept},
        {"", kept, kept},
        {"99999999999", kept, kept},
        {"-2147483649", kept, kept},
        {"1.5", kept, kept},
    };
    for (const Case& c : cases) {
        // The text stands twice because each read takes one Val, even when it refuses the content.
        SmartPtr<XmlMessage> m = loaded(std::string("<Msg><Val val=\"") + c.text + "\"/><Val val=\"" + c.text + "\"/></Msg>");
        int asInt = kept;
        unsigned int asUnsigned = kept;
        m->ReadSignedInt(asInt);
        m->ReadUnsignedInt(asUnsigned);
        EXPECT_EQ(asInt, c.asInt) << c.text;
        EXPECT_EQ(asUnsigned, c.asUnsigned) << c.text;
    }
    // "nan-ish" begins with a text that common number parsers accept as a value, so it checks that
    // the rest is not ignored.
    SmartPtr<XmlMessage> reals = loaded("<Msg><Val val=\"2.5e3\"/><Val val=\"nan-ish\"/></Msg>");
    double real = 0, unchanged = 7;
    reals->ReadDouble(real);
    reals->ReadDouble(unchanged);
    EXPECT_EQ(real, 2500.0);
    EXPECT_EQ(unchanged, 7.0);
}

TEST(XmlMessage, ArraySizesBeyondTheElementsPresentReadAsEmpty)
{
    struct Case {
        const char* element;
        uint32_t count;
    };
    // The announced size is held against what is there: the items of the joined text, or the child
    // elements of a complex array. Three announced over two children gives 0, not 2. A negative or
    // unreadable size gives 0 too, so a loop over elementCount does not run past the elements.
    const Case cases[] = {
        {"<Val type=\"sl:array[xs:int]\" arraySize=\"3\">1,2,3</Val>", 3},
        {"<Val type=\"sl:array[xs:int]\" arraySize=\"1000000\">1,2,3</Val>", 0},
        {"<Val type=\"sl:array[xs:int]\" arraySize=\"-1\">1</Val>", 0},
        {"<Val type=\"sl:array[xs:int]\" arraySize=\"x\">1</Val>", 0},
        {"<Val type=\"sl:array[xs:int]\"/>", 1},
        {"<Val type=\"t\" arraySize=\"2\" isComplex=\"true\"><Val val=\"1\"/><Val val=\"2\"/></Val>", 2},
        {"<Val type=\"t\" arraySize=\"3\" isComplex=\"true\"><Val val=\"1\"/><Val val=\"2\"/></Val>", 0},
    };
    for (const Case& c : cases) {
        SmartPtr<XmlMessage> m = loaded(std::string("<Msg>") + c.element + "<Val val=\"9\"/></Msg>");
        {
            // No element is read inside this block. Leaving it has to pass over the whole array,
            // whether its size was accepted or not, for the 9 behind it to come next.
            Message::ReadArray array(*m);
            EXPECT_EQ(array.elementCount, c.count) << c.element;
        }
        int after = 0;
        m->ReadSignedInt(after);
        EXPECT_EQ(after, 9) << "the array is passed over: " << c.element;
    }
}

TEST(XmlMessage, BinarySizeBeyondTheAppendixIsRefused)
{
    // Three bytes are there, so the announced 10 and -1 are both refused. Neither may use up any
    // of the appendix, as the last value still needs all three.
    const hx::mem::MemoryAtomList appendix("abc", 3);
    SmartPtr<XmlMessage> m = loaded(
        "<Msg><Val type=\"sl:byteArray\" val=\"10\"/><Val type=\"sl:byteArray\" val=\"-1\"/>"
        "<Val type=\"sl:byteArray\" val=\"3\"/></Msg>",
        appendix);
    hx::mem::MemoryAtomList tooLong("keep", 4), negative("keep", 4), fitting;
    m->ReadBinary(tooLong);
    m->ReadBinary(negative);
    m->ReadBinary(fitting);
    std::string a, b, c;
    tooLong.peek(a);
    negative.peek(b);
    fitting.peek(c);
    EXPECT_EQ(a, "keep");
    EXPECT_EQ(b, "keep");
    EXPECT_EQ(c, "abc");
}

TEST(XmlMessage, BracketsBeyondTheLevelTableAreNotWritten)
{
    XmlMessage message;
    {
        std::vector<std::unique_ptr<Message::WriteComplexType>> levels;
        // Opens nine levels more than are written. The value in each level shows what becomes of
        // content inside a bracket that was left out.
        for (int i = 0; i < XmlMessage::kMaxLevel + 9; ++i) {
            levels.push_back(std::make_unique<Message::WriteComplexType>(message, "sl:Deep"));
            message.WriteSignedInt(i);
        }
        // Closes the innermost level first. Clearing the vector in one go would not promise that
        // order.
        while (!levels.empty())
            levels.pop_back();
    }
    message.WriteSignedInt(-9);
    const std::string text = packageText(message);
    EXPECT_EQ(RunToolOnText("xmllint", text, {"--noout"}).exitCode, 0);
    EXPECT_EQ(xpath(text, "count(//Val[@type='sl:Deep'])"), std::to_string(XmlMessage::kMaxLevel));
    // The brackets carry a type and the ints do not, so this counts the ints. It gives kMaxLevel
    // rather than kMaxLevel + 9: values inside the omitted brackets are dropped with them.
    EXPECT_EQ(xpath(text, "count(//Val[@type='sl:Deep']/Val[not(@type)])"), std::to_string(XmlMessage::kMaxLevel));
    // The outermost bracket is the first child of Msg and -9 the second, so closing the omitted
    // levels has brought the writer back to the top.
    EXPECT_EQ(xpath(text, "string(/Msg/Val[2]/@val)"), "-9");
}

TEST(XmlMessage, ClearStartsAnew)
{
    XmlMessage message;
    const sl::AddressLabel label("p", "m");
    // Fills the label here and the text and appendix just below, so that Clear has each of the
    // three to undo.
    message.setCallLabel(&label);
    message.WriteBinary(hx::mem::MemoryAtomList("xy", 2));
    std::ostringstream dump;
    // The output shows the text in full but only the size of the appendix, not its bytes.
    dump << static_cast<const Message&>(message);
    EXPECT_EQ(dump.str(), "<Msg>\n\t<Val type=\"sl:byteArray\" val=\"2\"/>\n</Msg>\n\nbinary appendix size: 2");
    message.Clear();
    EXPECT_EQ(message.callLabel(), nullptr);
    // A message without content is still a complete document, made of a lone Msg element.
    EXPECT_EQ(packageText(message), "<Msg/>\n\n");
    EXPECT_TRUE(message.GetBinaryPackage()->binaryPart().empty());
}
