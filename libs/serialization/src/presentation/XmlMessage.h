#pragma once
// The XML encoding of the message visitor: the payload of every remote call between peers.
// A message is one document with the root element "Msg"; a call is a "Cmd" element and every
// value a "Val" element, or one item of a compact array's text. It carries the names of the
// called object and method, type names, array sizes and complex-type and reference marks,
// and keeps the bytes of binary values out of the text in a binary appendix.
//
//   <Msg>
//       <Cmd ref="a/b" foo="Ping" isStatic="true">
//           <Val val="5"/>
//           <Val type="sl:Point" isComplex="true">
//               <Val type="sl:array[xs:int]" arraySize="2">3,4</Val>
//           </Val>
//       </Cmd>
//   </Msg>
//
// The items of a compact array (an array of plain values) are joined by "," and, for
// strings, by "#quot;"; inside such arrays a string's "\" and "#" are escaped with "\".
//
// Failures are logged and leave the target unchanged. What comes from a peer is checked: a
// number text of the wrong form or range, an array size beyond the elements present and a
// binary size beyond the appendix are refused. Brackets nest at most kMaxLevel deep: a deeper
// bracket is logged and written as nothing, together with everything inside it.

#include "mem/MemoryAtomList.h"
#include "presentation/EncodedMessage.h"
#include "xml/Document.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sl {

namespace xml_schema2 {
inline constexpr const char* gCommandElement = "Cmd";
inline constexpr const char* gCommandReference = "ref";
inline constexpr const char* gCommandMethod = "foo";
inline constexpr const char* gCommandIsStatic = "isStatic";
inline constexpr const char* gArgument = "Val";
inline constexpr const char* gArgumentVal = "val";
inline constexpr const char* gArgumentType = "type";
inline constexpr const char* gArgumentTypeDefaultValue = "xs:int";
inline constexpr const char* gArgumentIsComplex = "isComplex";
inline constexpr const char* gArgumentIsDataReference = "isRef";
inline constexpr const char* gArgumentArraySize = "arraySize";
inline constexpr const char* gStringSeparator = "#quot;";
} // namespace xml_schema2

class XmlMessage : public EncodedMessage {
public:
    static constexpr int kMaxLevel = 31;

    // An empty message, ready for writing.
    XmlMessage();
    XmlMessage(const XmlMessage&) = delete;
    XmlMessage& operator=(const XmlMessage&) = delete;
    ~XmlMessage() override;

    // Loads a text with an empty appendix.
    void reset(const std::string& text) override;
    void Clear() override;

    void WriteBool(bool value) override;
    void WriteSignedInt(int value) override;
    void WriteSignedLong(long value) override;
    void WriteFloat(float value) override;
    void WriteDouble(double value) override;
    void WriteString(const std::string& value) override;
    // The bytes are shared into the appendix, not copied.
    void WriteBinary(const hx::mem::MemoryAtomList& value) override;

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
    // Binary values come back in writing order, taken from the front of the appendix.
    void ReadBinary(hx::mem::MemoryAtomList& value) override;

    void StartWriteCommand(WriteCommand* scope, const AddressLabel& label) override;
    void StopWriteCommand(WriteCommand* scope) override;
    void StartReadCommand(ReadCommand* scope) override;
    void StopReadCommand(ReadCommand* scope) override;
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
    void StartReadArray(ReadArray* scope) override;
    void StopReadArray(ReadArray* scope) override;
    void StartWriteReference(WriteReference* scope, const char* typeName, const char* objectName) override;
    void StopWriteReference(WriteReference* scope) override;
    void StartTryReadReference(TryReadReference* scope) override;
    void StopTryReadReference(TryReadReference* scope) override;

    // "xs:int" when the value has no type, "" when nothing is left to read.
    std::string ReadTypeName() override;

    // The indented document as text part, a shared copy of the appendix as binary part.
    SmartPtr<SerialScatterGather> GetBinaryPackage() override;

    virtual void Initialize(const SerialScatterGather& package, const SmartPtr<TypeRepository>& repository);
    virtual void Initialize(const hx::mem::MemoryAtomList& text, const hx::mem::MemoryAtomList& appendix,
                            const SmartPtr<TypeRepository>& repository);
    // Loads a zero-terminated text; the appendix's bytes are shared, not copied.
    void Initialize(const char* text, const hx::mem::MemoryAtomList& appendix);

    // True while the read position is a call.
    bool HasUnparsedCommands() const;
    // True when anything was written.
    bool hasContent() const;

protected:
    std::ostream& print(std::ostream& out) const override;
    void beginFixedTypeNames() override { mCopyTypeNames = false; }
    void endFixedTypeNames() override { mCopyTypeNames = true; }
    void writeDateTimeText(const std::string& text) override;
    bool readDateTimeText(std::string& text) override;

private:
    // Writing.
    void writeValue(const char* typeName, std::string_view text, const char* separator);
    xml::Node appendElement(const char* name);
    void addAttribute(xml::Node element, const char* name, std::string_view value);
    void addConstantAttribute(xml::Node element, const char* name, const char* value);
    const char* typeNameText(const char* typeName);
    // False (and the bracket refused) when the level table is full.
    bool openLevel();
    // True when the bracket being closed was refused.
    bool closeRefusedLevel();
    void closeLevel();
    void leaveElement();

    // Reading.
    std::optional<std::string_view> readValue(std::string_view separator);
    std::optional<std::string_view> nextCompactItem(std::string_view separator);
    void reportParse(int result, std::size_t length);
    // Rewinds every read and write position over the freshly parsed document.
    void startReading(const hx::mem::MemoryAtomList& appendix);
    void logReadFailure() const;
    template <class Number> bool readNumber(Number& target);
    uint32_t checkedArraySize(xml::Node array, bool isComplex);

    void moveReadPositionPast(xml::Node node);

    xml::Document mDocument;
    xml::Node mRoot;
    xml::Node mWritePosition;
    hx::mem::MemoryAtomList mAppendix;
    xml::Node mReadPosition;
    xml::Node mLastConsumed;

    std::array<uint32_t, kMaxLevel + 1> mLevelCounts{};
    int mLevel = 0;
    // Brackets opened beyond the table and not yet closed.
    int mRefusedDepth = 0;

    bool mCompactWriting = false;
    std::string mCompactText;

    bool mCompactReading = false;
    // The compact array being read: a view of the document's text or of mJoinedText.
    std::string_view mCompactSource;
    std::string mJoinedText;
    std::optional<std::size_t> mCompactCursor;
    std::string mUnescaped;

    bool mCopyTypeNames = true;
};

} // namespace sl
