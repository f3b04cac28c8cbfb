#pragma once
// The rules both message encodings share, built on their primitive operations:
// - the short and unsigned integers travel through WriteSignedInt and WriteSignedLong as the
//   signed number with the same bits; their readers are the encodings' own;
// - points, rectangles and regions are complex types holding one compact integer array
//   (a rectangle as left, top, width, height; a region as such groups of four);
// - date-times are texts (see MessageDateTime.h and hx::time::DateTime's ISO 8601 form).

#include "presentation/Message.h"

#include <string>

namespace sl {

class EncodedMessage : public Message {
public:
    // The type names of the geometry values; the type registry knows them by these names.
    static constexpr const char* kPointTypeName = "sl:Point";
    static constexpr const char* kRectTypeName = "sl:Rect";
    static constexpr const char* kRegionTypeName = "sl:Region";
    static constexpr const char* kIntArrayTypeName = "sl:array[xs:int]";

    void WriteSignedShort(short value) override;
    void WriteUnsignedShort(unsigned short value) override;
    void WriteUnsignedInt(unsigned int value) override;
    void WriteUnsignedLong(unsigned long value) override;

    void WritePoint(const hx::Point& value) override;
    void WriteRect(const hx::Rect& value) override;
    void WriteRegion(const hx::Region& value) override;
    void ReadPoint(hx::Point& value) override;
    void ReadRect(hx::Rect& value) override;
    void ReadRegion(hx::Region& value) override;

    void WriteDateTime(const tm& value) override;
    void WriteDateTime(const hx::time::DateTime& value) override;
    // The target becomes all zeros first and stays so when no value is read.
    void ReadDateTime(tm& value) override;
    // The target stays unchanged when no value is read.
    void ReadDateTime(hx::time::DateTime& value) override;

protected:
    EncodedMessage() = default;
    EncodedMessage(const EncodedMessage& other) = default;

    // The geometry writers name fixed types: an encoding need not copy these names.
    virtual void beginFixedTypeNames() {}
    virtual void endFixedTypeNames() {}
    virtual void writeDateTimeText(const std::string& text) = 0;
    // False when no value stood at the read position.
    virtual bool readDateTimeText(std::string& text) = 0;

private:
    // left, top, width, height; width and height 0 for an empty rectangle.
    void writeRectFields(const hx::Rect& rect);
    hx::Rect readRectFields();
};

} // namespace sl
