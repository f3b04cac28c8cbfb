/*
 * Writes and reads messages as an XML tree with a separate binary appendix. Values become elements
 * at mWritePosition, which command, complex type and array brackets move down and back up; arrays
 * of simple values become one separated text instead. Reading walks mReadPosition from sibling to
 * sibling, and a read bracket keeps its element in the scope object so that its end can continue
 * behind it. Starts and stops must therefore nest properly, and values must be read in the order
 * they were written. A read that gets no value leaves its target as it was.
 */
#include "presentation/XmlMessage.h"

#include "log/FullLog.h"
#include "presentation/AddressLabel.h"
#include "presentation/NumberText.h"
#include "presentation/SerialScatterGather.h"

#include <rapidxml/rapidxml_print.hpp>

#include <cstring>
#include <iterator>
#include <ostream>

namespace sl {
namespace {

using namespace xml_schema2;

constexpr const char* kRootElement = "Msg";
constexpr const char* kTrue = "true";
constexpr const char* kNumberSeparator = ",";

// "1", "T", "Y", "t" or "y" first.
bool beginsTrue(std::string_view text) { return !text.empty() && text[0] && std::strchr("1TYty", text[0]); }

// Stricter than beginsTrue: a flag attribute holding "1" does not count as true here.
bool isTrueText(const char* text) { return text && std::strcmp(text, kTrue) == 0; }

// A "\" doubled and a "#" preceded by "\", so that neither separator appears unescaped.
std::string escapeCompactString(const std::string& value)
{
    // Most texts need no escaping and are returned as they are. Otherwise a#b\c becomes a\#b\\c.
    if (value.find_first_of("#\\") == std::string::npos)
        return value;
    std::string escaped;
    escaped.reserve(value.size() + 8);
    for (char c : value) {
        if (c == '\\' || c == '#')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Drops every "\" and takes the character after it as it is.
std::string unescapeCompactString(std::string_view value)
{
    std::string plain;
    plain.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        else if (value[i] == '\\')
            continue;
        plain += value[i];
    }
    return plain;
}

// The first position of `separator` at or after `from` that is not escaped by a "\".
std::size_t findUnescaped(std::string_view text, std::size_t from, std::string_view separator)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        // Skips the escaped character together with its "\". In a\#b#c the search for "#" from 0
        // passes the one at 2 and answers 4.
        if (text[i] == '\\') {
            ++i;
            continue;
        }
        if (text.compare(i, separator.size(), separator) == 0)
            return i;
    }
    return std::string_view::npos;
}

// As std::string_view::find; a one-character separator, the usual case, is sought inline:
// compact items are a few characters long, shorter than a library call's set-up.
std::size_t findPlain(std::string_view text, std::size_t from, std::string_view separator)
{
    if (separator.size() != 1)
        return text.find(separator, from);
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] == separator[0])
            return i;
    return std::string_view::npos;
}

bool isTextPart(xml::Node node)
{
    return node.type() == xml::NodeType::Data || node.type() == xml::NodeType::CData;
}

// The text of an element, its data and CDATA parts in order. A text in one part is viewed
// where it lies; only a split one is joined, into `joined`.
std::string_view elementText(xml::Node element, std::string& joined)
{
    // The view returned points into the document or into `joined`, so both must outlive its use. A
    // single child that is not text, such as an element, gives an empty view.
    const xml::Node first = element.child();
    if (!first.isValid())
        return element.text();
    if (!first.next().isValid())
        return isTextPart(first) ? first.text() : std::string_view();
    joined.clear();
    for (xml::Node part = first; part.isValid(); part = part.next()) {
        if (isTextPart(part))
            joined += part.text();
    }
    return joined;
}

// The element a read bracket kept as its saved position.
xml::Node savedElement(const void* position)
{
    return xml::Node(static_cast<xml::Node::Raw*>(const_cast<void*>(position)));
}

std::string nodeSummary(xml::Node node)
{
    if (!node.isValid())
        return "[No/Invalid XML Document]";
    std::string summary = "<";
    summary += node.name() ? node.name() : "";
    if (const char* type = node.attribute(gArgumentType).value())
        summary += std::string(" type=\"") + type + "\"";
    return summary + ">";
}

} // namespace

XmlMessage::XmlMessage() { Clear(); }

XmlMessage::~XmlMessage() = default;

void XmlMessage::reset(const std::string& text) { Initialize(text.c_str(), hx::mem::MemoryAtomList()); }

void XmlMessage::Clear()
{
    mDocument.emptyDocument();
    // The constant name outlives the document, so the node can point at it without a copy.
    mRoot = mDocument.allocateNodeWithoutCopy(xml::NodeType::Element, kRootElement);
    mDocument.append(mRoot);
    mWritePosition = mRoot;
    mAppendix.clear();
    // With no read position, value reads log a failure and leave their targets alone until a text
    // has been parsed.
    mReadPosition = xml::Node();
    mLastConsumed = xml::Node();
    mCompactReading = false;
    mCompactCursor.reset();
    setCallLabel(nullptr);
    mLevelCounts.fill(0);
    mLevel = 0;
    mRefusedDepth = 0;
    mCompactWriting = false;
    mCompactText.clear();
}

void XmlMessage::Initialize(const SerialScatterGather& package, const SmartPtr<TypeRepository>& repository)
{
    Initialize(package.textPart(), package.binaryPart(), repository);
}

void XmlMessage::Initialize(const hx::mem::MemoryAtomList& text, const hx::mem::MemoryAtomList& appendix,
                            const SmartPtr<TypeRepository>& repository)
{
    // The document copies the package's text into its reused buffer: a message of the pool
    // reads packages without allocating once warmed up.
    reportParse(mDocument.parse(text), text.length());
    startReading(appendix);
    AssignTypeRepository(repository);
}

void XmlMessage::Initialize(const char* text, const hx::mem::MemoryAtomList& appendix)
{
    const std::size_t length = text ? std::strlen(text) : 0;
    // A parse failure is only logged; startReading follows in any case, so no position of the
    // previous message is left over.
    reportParse(mDocument.parse(text, length), length);
    startReading(appendix);
}

void XmlMessage::reportParse(int result, std::size_t length)
{
    // A message may carry secrets: the log names its size, never its text.
    if (result != xml::Document::Ok)
        hx::FullLog(hx::LogError) << "Could not parse " << "a message text of " << length << " bytes";
}

void XmlMessage::startReading(const hx::mem::MemoryAtomList& appendix)
{
    mLevelCounts.fill(0);
    mLevel = 0;
    mRefusedDepth = 0;
    mCompactWriting = false;
    mCompactReading = false;
    mCompactCursor.reset();
    // An empty appendix is kept as it is: clearing makes a fresh descriptor.
    if (!mAppendix.empty())
        mAppendix.clear();
    // The caller's list is const and keeps its contents, while ReadBinary takes bytes off the
    // front of mAppendix.
    appendix.peek(mAppendix);
    mRoot = mDocument.hasTree() ? mDocument.child(kRootElement) : xml::Node();
    // A text without the usual root element can be read too: the document itself then stands in as
    // root, and its first child is the first thing read.
    if (!mRoot.isValid() && mDocument.hasTree())
        mRoot = mDocument;
    mWritePosition = mRoot;
    mReadPosition = mRoot.child();
    mLastConsumed = xml::Node();
    setCallLabel(nullptr);
}

bool XmlMessage::HasUnparsedCommands() const
{
    // False at the end of the siblings and also in front of anything that is not a command, so a
    // loop over commands stops there.
    return mReadPosition.isValid() && mReadPosition.type() == xml::NodeType::Element &&
           std::strcmp(mReadPosition.name(), gCommandElement) == 0;
}

bool XmlMessage::hasContent() const
{
    return mRoot.isValid() && mRoot.hasChildren();
}

// Writing ---------------------------------------------------------------------------------

xml::Node XmlMessage::appendElement(const char* name)
{
    // The element keeps the pointer to its name, so `name` must live as long as the document; the
    // callers pass constants.
    xml::Node element = mDocument.allocateNodeWithoutCopy(xml::NodeType::Element, name);
    mWritePosition.append(element);
    return element;
}

void XmlMessage::addAttribute(xml::Node element, const char* name, std::string_view value)
{
    // A view need not end in a NUL, and its text may be gone before the message is printed. The
    // copy lives in the document's memory and gets the terminator; when no memory is given, the
    // attribute is left out.
    char* copy = mDocument.alloc(nullptr, value.size() + 1);
    if (!copy)
        return;
    std::memcpy(copy, value.data(), value.size());
    copy[value.size()] = '\0';
    element.append(mDocument.allocateAttributeWithoutCopy(name, copy));
}

void XmlMessage::addConstantAttribute(xml::Node element, const char* name, const char* value)
{
    // Both pointers are kept as they are: pass only constants or text that the document owns.
    element.append(mDocument.allocateAttributeWithoutCopy(name, value));
}

const char* XmlMessage::typeNameText(const char* typeName)
{
    if (!typeName)
        return "";
    // Without copying, the caller's text must stay valid for as long as the document uses it.
    return mCopyTypeNames ? mDocument.alloc(typeName) : typeName;
}

void XmlMessage::writeValue(const char* typeName, std::string_view text, const char* separator)
{
    if (mRefusedDepth > 0)
        return;
    if (mCompactWriting) {
        // The level's count decides, not whether the text is empty: an empty string followed by
        // "a" must give "#a", or the first item would be lost. Numbers 1, 2 and 3 give "1,2,3".
        if (mLevelCounts[mLevel] > 0)
            mCompactText += separator;
        mCompactText += text;
    } else {
        xml::Node element = appendElement(gArgument);
        // With no type given the attribute is left out, and ReadTypeName then answers the default
        // type.
        if (typeName)
            addConstantAttribute(element, gArgumentType, typeName);
        addAttribute(element, gArgumentVal, text);
    }
    // Counted in both forms, since StopWriteArray takes the array's size from here.
    ++mLevelCounts[mLevel];
}

bool XmlMessage::openLevel()
{
    // The refused depth counts every bracket opened inside a refused one, so that each stop call
    // finds its own start. Two brackets opened beyond the limit raise it to 2, two stops bring it
    // back to 0, and the third stop closes a real level again. Only the outermost refusal is
    // logged.
    if (mRefusedDepth > 0 || mLevel >= kMaxLevel) {
        if (mRefusedDepth++ == 0)
            hx::FullLog(hx::LogError) << "message brackets nest deeper than " << kMaxLevel
                                      << " levels: the bracket and its contents are not written";
        return false;
    }
    // The new level may have been used by an earlier bracket, so its old count is cleared. The
    // test above keeps the index at kMaxLevel or below.
    mLevelCounts[++mLevel] = 0;
    return true;
}

bool XmlMessage::closeRefusedLevel()
{
    if (mRefusedDepth == 0)
        return false;
    --mRefusedDepth;
    return true;
}

void XmlMessage::closeLevel()
{
    // A finished bracket counts as one value of the level around it, whatever it held.
    if (mLevel > 0)
        ++mLevelCounts[--mLevel];
}

// For brackets that moved mWritePosition into their element. Pairs and references never do so and
// call closeLevel alone.
void XmlMessage::leaveElement()
{
    if (mWritePosition.parent().isValid())
        mWritePosition = mWritePosition.parent();
    closeLevel();
}

void XmlMessage::WriteBool(bool value)
{
    writeValue("xs:boolean", value ? kTrue : "false", kNumberSeparator);
}

void XmlMessage::WriteSignedInt(int value) { writeValue(nullptr, FormatInteger(value), kNumberSeparator); }

void XmlMessage::WriteSignedLong(long value) { writeValue("xs:long", FormatInteger(value), kNumberSeparator); }

void XmlMessage::WriteFloat(float value) { writeValue("xs:float", FormatReal(value), kNumberSeparator); }

void XmlMessage::WriteDouble(double value) { writeValue("xs:double", FormatReal(value), kNumberSeparator); }

void XmlMessage::WriteString(const std::string& value)
{
    // Only the compact form needs escaping, because there the items are told apart by the
    // separator. In an attribute of its own the value has no neighbours.
    if (mCompactWriting)
        writeValue("xs:string", escapeCompactString(value), gStringSeparator);
    else
        writeValue("xs:string", value, gStringSeparator);
}

void XmlMessage::writeDateTimeText(const std::string& text) { writeValue("xs:dateTime", text, kNumberSeparator); }

void XmlMessage::WriteBinary(const hx::mem::MemoryAtomList& value)
{
    // writeValue would drop the length by itself, but the bytes would still enter the appendix,
    // and every later binary value would be read from the wrong place.
    if (mRefusedDepth > 0)
        return;
    // The tree carries only the length. The bytes are found by order alone, so the appendix must
    // grow in the same order as the values.
    writeValue("sl:byteArray", FormatInteger(value.length()), kNumberSeparator);
    hx::mem::MemoryAtomList shared(value);
    mAppendix.push_back(shared);
}

void XmlMessage::StartWriteCommand(WriteCommand*, const AddressLabel& label)
{
    if (!openLevel())
        return;
    xml::Node command = appendElement(gCommandElement);
    addAttribute(command, gCommandReference, label.path());
    addAttribute(command, gCommandMethod, label.method());
    // The attribute is written only when it is true; the reader takes its absence as false.
    if (label.isStatic())
        addConstantAttribute(command, gCommandIsStatic, kTrue);
    mWritePosition = command;
}

void XmlMessage::StopWriteCommand(WriteCommand*)
{
    // Refused brackets come first: they opened no element, so the write position must not move up
    // for them.
    if (!closeRefusedLevel())
        leaveElement();
}

void XmlMessage::StartWriteComplexType(WriteComplexType*, const char* typeName)
{
    if (!openLevel())
        return;
    xml::Node complex = appendElement(gArgument);
    addConstantAttribute(complex, gArgumentType, typeNameText(typeName));
    addConstantAttribute(complex, gArgumentIsComplex, kTrue);
    mWritePosition = complex;
}

void XmlMessage::StopWriteComplexType(WriteComplexType*)
{
    if (!closeRefusedLevel())
        leaveElement();
}

// A pair has no element: its two values stand side by side in the enclosing element, but its level
// makes them count as one. A complex array of three pairs holds six elements and states the size
// 3.
void XmlMessage::StartWritePair(WritePair*) { openLevel(); }

void XmlMessage::StopWritePair(WritePair*)
{
    if (!closeRefusedLevel())
        closeLevel();
}

void XmlMessage::StartWriteArray(WriteArray*, bool complexElements, const char* typeName)
{
    if (!openLevel())
        return;
    xml::Node array = appendElement(gArgument);
    addConstantAttribute(array, gArgumentType, typeNameText(typeName));
    mWritePosition = array;
    // Until the array is closed, simple values go into mCompactText instead of elements of their
    // own.
    if (!complexElements) {
        mCompactWriting = true;
        mCompactText.clear();
        mCompactText.reserve(64);
    }
}

void XmlMessage::StopWriteArray(WriteArray*)
{
    if (closeRefusedLevel())
        return;
    const uint32_t count = mLevelCounts[mLevel];
    // A size of 1 is not written, as the reader assumes 1 when the attribute is missing. An empty
    // array must therefore say 0.
    if (count != 1)
        addAttribute(mWritePosition, gArgumentArraySize, FormatInteger(count));
    // mCompactText is reused for the next array, so the element gets a copy in the document's
    // memory.
    if (mCompactWriting)
        mWritePosition.setValue(mDocument.alloc(mCompactText.c_str()));
    else
        addConstantAttribute(mWritePosition, gArgumentIsComplex, kTrue);
    mCompactText.clear();
    mCompactWriting = false;
    leaveElement();
}

void XmlMessage::StartWriteReference(WriteReference*, const char* typeName, const char* objectName)
{
    // The level makes the reference count as one value of an array around it. The write position
    // stays where it is, since everything about the reference is in attributes.
    if (!openLevel())
        return;
    xml::Node reference = appendElement(gArgument);
    if (typeName && std::strcmp(typeName, gArgumentTypeDefaultValue) != 0)
        addConstantAttribute(reference, gArgumentType, typeNameText(typeName));
    addConstantAttribute(reference, gArgumentIsComplex, kTrue);
    addConstantAttribute(reference, gArgumentIsDataReference, kTrue);
    // The referenced object outlives the package of its call; copying keeps it simple.
    addAttribute(reference, gArgumentVal, objectName ? objectName : "");
}

void XmlMessage::StopWriteReference(WriteReference*)
{
    if (!closeRefusedLevel())
        closeLevel();
}

// Reading ---------------------------------------------------------------------------------

void XmlMessage::logReadFailure() const
{
    // A message may carry secrets: the log shows the last node's name and type, no values.
    hx::FullLog(hx::LogError) << "could not read value within document: "
                              << (mDocument.hasTree() ? "nothing left to read" : "[No/Invalid XML Document]")
                              << ", binary appendix size: " << mAppendix.length();
    hx::FullLog(hx::LogError) << "Last Node: " << nodeSummary(mLastConsumed);
}

void XmlMessage::moveReadPositionPast(xml::Node node)
{
    // Remembered only for the failure log, which can then name the node before the gap.
    mLastConsumed = node;
    mReadPosition = node.next();
}

std::optional<std::string_view> XmlMessage::nextCompactItem(std::string_view sought)
{
    // The cursor is empty once the last item has been handed out, so a read beyond the end gives
    // nothing and changes nothing.
    if (!mCompactCursor)
        return std::nullopt;
    const std::string_view text(mCompactSource);
    const std::size_t from = *mCompactCursor;
    // Strings are separated by a character that may occur escaped inside an item; the escape-aware
    // search is used only for such separators.
    const std::size_t found = (sought[0] == '#' || sought[0] == '\\') ? findUnescaped(text, from, sought)
                                                                       : findPlain(text, from, sought);
    // The last item has no separator behind it. From "1,2,3" come "1" with the cursor at 2, "2"
    // with the cursor at 4, then "3" and an empty cursor. An empty text still gives one item, the
    // empty string.
    if (found == std::string_view::npos) {
        mCompactCursor.reset();
        return text.substr(from);
    }
    mCompactCursor = found + sought.size();
    return text.substr(from, found - from);
}

std::optional<std::string_view> XmlMessage::readValue(std::string_view separator)
{
    if (mCompactReading)
        return nextCompactItem(separator);
    if (!mReadPosition.isValid()) {
        logReadFailure();
        return std::nullopt;
    }
    const std::string_view value = mReadPosition.attribute(gArgumentVal).text();
    // The position moves on before the value is checked, so a malformed value is skipped and the
    // next read gets the next element.
    moveReadPositionPast(mReadPosition);
    // Only a character reference to 0, which XML does not allow, puts a NUL into a value; no
    // writer can give it back, so the value is malformed and its target stays unchanged.
    if (value.find('\0') != std::string_view::npos) {
        hx::FullLog(hx::LogError) << "a message value holds a NUL character: the target stays unchanged";
        return std::nullopt;
    }
    return value;
}

template <class Number> bool XmlMessage::readNumber(Number& target)
{
    const std::optional<std::string_view> text = readValue(kNumberSeparator);
    if (!text)
        return false;
    // The value is already consumed at this point: a text that is no number costs one target, not
    // the ones after it.
    if (ParseNumber(*text, target))
        return true;
    hx::FullLog(hx::LogError) << "a message value is no number of the kind read (" << text->size()
                              << " characters): the target stays unchanged";
    return false;
}

void XmlMessage::ReadBool(bool& value)
{
    const std::optional<std::string_view> text = readValue(kNumberSeparator);
    // Any other beginning means false, and so does an empty text; only a missing value leaves the
    // target alone.
    if (text)
        value = beginsTrue(*text);
}

void XmlMessage::ReadSignedShort(short& value)
{
    int wide = 0;
    if (readNumber(wide))
        value = static_cast<short>(wide);
}

void XmlMessage::ReadUnsignedShort(unsigned short& value)
{
    unsigned int wide = 0;
    if (readNumber(wide))
        value = static_cast<unsigned short>(wide);
}

void XmlMessage::ReadSignedInt(int& value) { readNumber(value); }
void XmlMessage::ReadUnsignedInt(unsigned int& value) { readNumber(value); }
void XmlMessage::ReadSignedLong(long& value) { readNumber(value); }
void XmlMessage::ReadUnsignedLong(unsigned long& value) { readNumber(value); }
void XmlMessage::ReadFloat(float& value) { readNumber(value); }
void XmlMessage::ReadDouble(double& value) { readNumber(value); }

void XmlMessage::ReadString(std::string& value)
{
    const std::optional<std::string_view> text = readValue(gStringSeparator);
    if (!text)
        return;
    // Undoes what WriteString did for compact arrays. Outside them a "\" is an ordinary character
    // and must stay.
    if (mCompactReading && text->find('\\') != std::string_view::npos)
        value = unescapeCompactString(*text);
    else
        value.assign(text->data(), text->size());
}

bool XmlMessage::readDateTimeText(std::string& text)
{
    const std::optional<std::string_view> value = readValue(kNumberSeparator);
    if (value)
        text.assign(value->data(), value->size());
    return value.has_value();
}

void XmlMessage::ReadBinary(hx::mem::MemoryAtomList& value)
{
    unsigned int size = 0;
    if (!readNumber(size))
        return;
    // The length comes from the message and must be covered by what is left in the appendix. The
    // target is cleared only after this test, so both failures leave it whole.
    if (size > mAppendix.length()) {
        hx::FullLog(hx::LogError) << "a binary value of " << size << " bytes exceeds the " << mAppendix.length()
                                  << " bytes left in the binary appendix: the target stays unchanged";
        return;
    }
    value.clear();
    // Takes the bytes off the front, so the next binary value begins right behind them.
    mAppendix.pop_front(value, size);
}

void XmlMessage::StartReadCommand(ReadCommand* scope)
{
    scope->isStatic = false;
    scope->found = HasUnparsedCommands();
    // Without a command the position stays, and the scope's `found` tells the caller that no
    // command was entered.
    if (!scope->found)
        return;
    scope->hasArguments = mReadPosition.hasChildren();
    if (const xml::Attribute method = mReadPosition.attribute(gCommandMethod); method.isValid())
        scope->methodName = method.text();
    if (const xml::Attribute path = mReadPosition.attribute(gCommandReference); path.isValid())
        scope->targetPath = path.text();
    scope->isStatic = isTrueText(mReadPosition.attribute(gCommandIsStatic).value());
    // The command's element is kept before the position moves down to its first argument; the end
    // of the scope returns to it.
    scope->savedPosition = mReadPosition.raw();
    mReadPosition = mReadPosition.child();
}

void XmlMessage::StopReadCommand(ReadCommand* scope)
{
    // Goes to the sibling behind the command even when some arguments were not read, so one
    // command cannot disturb the next.
    moveReadPositionPast(savedElement(scope->savedPosition));
}

void XmlMessage::StartReadComplexType(ReadComplexType* scope)
{
    scope->savedPosition = mReadPosition.raw();
    if (mReadPosition.isValid())
        mReadPosition = mReadPosition.child();
}

void XmlMessage::StopReadComplexType(ReadComplexType* scope)
{
    moveReadPositionPast(savedElement(scope->savedPosition));
}

// The writer gives a pair no element, so its two values are simply the next two reads.
void XmlMessage::StartReadPair(ReadPair*) {}
void XmlMessage::StopReadPair(ReadPair*) {}

uint32_t XmlMessage::checkedArraySize(xml::Node array, bool isComplex)
{
    const xml::Attribute sizeAttribute = array.attribute(gArgumentArraySize);
    // The writer leaves out a size of 1, so a missing attribute means one element.
    int claimed = 1;
    if (sizeAttribute.isValid() && !ParseNumber(sizeAttribute.value(), claimed))
        claimed = -1;
    // Every element of a complex array has an element of its own, every item of a compact
    // array at least one character or separator.
    const std::size_t present =
        !array.isValid() ? 0 : isComplex ? array.childrenCount() : mCompactSource.size() + 1;
    // Callers get a count that the message can hold, however large a number it states. The compact
    // text "1,2,3" has 5 characters, which allows up to 6 items, so a claim of 3 passes and a
    // claim of 1000 reads as empty. An unreadable count is -1 and fails as well.
    if (claimed >= 0 && static_cast<std::size_t>(claimed) <= present)
        return static_cast<uint32_t>(claimed);
    const std::string claim = claimed >= 0 ? std::to_string(claimed) : "an unreadable count of";
    hx::FullLog(hx::LogError) << "an array claims " << claim << " elements where at most " << present
                              << " are present: read as empty";
    return 0;
}

void XmlMessage::StartReadArray(ReadArray* scope)
{
    const xml::Node array = mReadPosition;
    scope->isComplex = isTrueText(array.attribute(gArgumentIsComplex).value());
    mCompactReading = !scope->isComplex;
    if (mCompactReading) {
        // mJoinedText backs the view when the text lies in several parts, so it must not change
        // while the array is being read.
        mCompactSource = elementText(array, mJoinedText);
        mCompactCursor = array.isValid() ? std::optional<std::size_t>(0) : std::nullopt;
    }
    // Must come after the compact text is set, because its length limits the count.
    scope->elementCount = checkedArraySize(array, scope->isComplex);
    // An empty text would otherwise still give one empty item.
    if (scope->elementCount == 0)
        mCompactCursor.reset();
    scope->savedPosition = array.raw();
    mReadPosition = array.child();
}

void XmlMessage::StopReadArray(ReadArray* scope)
{
    moveReadPositionPast(savedElement(scope->savedPosition));
    // From here on values come from elements again.
    mCompactReading = false;
    mCompactCursor.reset();
}

void XmlMessage::StartTryReadReference(TryReadReference* scope)
{
    const char* isReference = mReadPosition.attribute(gArgumentIsDataReference).value();
    // Inside a compact array the items have no elements, so there are no attributes to ask. The
    // object name stays as it was, which the stop call takes as its sign.
    if (mCompactReading || !isReference || !beginsTrue(isReference))
        return;
    if (const char* name = mReadPosition.attribute(gArgumentVal).value())
        scope->objectName = name;
}

void XmlMessage::StopTryReadReference(TryReadReference* scope)
{
    // No name was found, so the position stays on the element and the caller can still read it as
    // an ordinary value.
    if (scope->objectName.empty())
        return;
    mReadPosition = mReadPosition.next();
    mLastConsumed = mReadPosition;
}

std::string XmlMessage::ReadTypeName()
{
    // Only looks: the position does not move, so the value itself can be read afterwards.
    if (!mReadPosition.isValid())
        return "";
    return mReadPosition.attribute(gArgumentType).defValue(gArgumentTypeDefaultValue);
}

// Text ------------------------------------------------------------------------------------

SmartPtr<SerialScatterGather> XmlMessage::GetBinaryPackage()
{
    SmartPtr<SerialScatterGather> package(new SerialScatterGather);
    // The document's own printer, into a string rather than a stream: a stream takes each
    // character through a sentry, which costs most of a message's encoding time.
    std::string text;
    // Without a tree the text stays empty, and the package still gets its appendix.
    if (mDocument.hasTree())
        rapidxml::print(std::back_inserter(text), *mDocument.raw());
    package->textPart().write(text);
    // The package is given a copy of the list, so the message keeps its own appendix.
    hx::mem::MemoryAtomList shared(mAppendix);
    package->binaryPart().push_back(shared);
    return package;
}

std::ostream& XmlMessage::print(std::ostream& out) const
{
    mDocument.print(out, true);
    // For the appendix only the size is printed, not the bytes.
    if (!mAppendix.empty())
        out << "binary appendix size: " << mAppendix.length();
    return out;
}

} // namespace sl
