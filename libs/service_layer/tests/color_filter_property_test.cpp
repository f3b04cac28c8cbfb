#include "applicationsharing/ColorFilterZozAdapter.h"

#include "ClassVersion.h"
#include "presentation/ZozXmlValue.h"
#include "support/ByteLists.h"
#include "support/JsonRoundTrip.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using service::applicationsharing::ColorFilterZozAdapter;

namespace {

using test_support::Bytes;
using test_support::bytesOf;
using test_support::listOf;
using test_support::throughJson;

ColorFilterZozAdapter withOffsets(int16_t blue, int16_t green, int16_t red, int16_t alpha)
{
    ColorFilterZozAdapter adapter;
    adapter.offsets = {blue, green, red, alpha};
    adapter.offsetsActive = true;
    return adapter;
}

ColorFilterZozAdapter withFactors(uint16_t blue, uint16_t green, uint16_t red, uint16_t alpha)
{
    ColorFilterZozAdapter adapter;
    adapter.factors = {blue, green, red, alpha};
    adapter.factorsActive = true;
    return adapter;
}

// A filter that differs from the neutral one in both halves, so that a read shows what it kept.
ColorFilterZozAdapter tintedAdapter()
{
    ColorFilterZozAdapter adapter = withOffsets(1, -2, 3, 254);
    adapter.factors = {128, 256, 512, 1};
    adapter.factorsActive = true;
    return adapter;
}

} // namespace

TEST(ColorFilterZozAdapter, ANewAdapterIsTheNeutralFilter)
{
    const ColorFilterZozAdapter adapter;
    EXPECT_TRUE(adapter.equals(hx::ColorFilter()));
    EXPECT_FALSE(adapter.offsetsActive);
    EXPECT_FALSE(adapter.factorsActive);
    EXPECT_EQ(adapter.offsets, (std::array<int16_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(adapter.factors, (std::array<uint16_t, 4>{256, 256, 256, 256}));
}

TEST(ColorFilterZozAdapter, WritesTheFilterAsItsByteFormAndReadsItBack)
{
    const struct {
        const char* what;
        ColorFilterZozAdapter filter;
        Bytes bytes;
    } cases[] = {
        {"neutral", ColorFilterZozAdapter(), {0x00}},
        {"offsets only, blue first", withOffsets(1, -2, 3, 254),
         {0x02, 0x01, 0x00, 0xfe, 0xff, 0x03, 0x00, 0xfe, 0x00}},
        {"factors only", withFactors(128, 256, 512, 1), {0x01, 0x80, 0x00, 0x00, 0x01, 0x00, 0x02, 0x01, 0x00}},
        {"both, offsets first", tintedAdapter(),
         {0x03, 0x01, 0x00, 0xfe, 0xff, 0x03, 0x00, 0xfe, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0x02, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ColorFilterZozAdapter read = tintedAdapter();
        throughJson([&](sl::Message& message) { c.filter.serialize(message); }, read);
        EXPECT_EQ(bytesOf(c.filter.mAdapter), c.bytes);
        EXPECT_TRUE(read.equals(c.filter));
        EXPECT_EQ(read.offsetsActive, c.filter.offsetsActive);
        EXPECT_EQ(read.factorsActive, c.filter.factorsActive);
    }
}

TEST(ColorFilterZozAdapter, ReadingDropsHalvesThatChangeNothing)
{
    const struct {
        const char* what;
        Bytes bytes;
        bool offsetsActive;
        bool factorsActive;
    } cases[] = {
        {"four zero offsets", {0x02, 0, 0, 0, 0, 0, 0, 0, 0}, false, false},
        {"four factors of 256", {0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01}, false, false},
        {"zero offsets beside real factors", {0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 1, 0, 1, 0, 1}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ColorFilterZozAdapter sent;
        sent.mAdapter = listOf(c.bytes);
        ColorFilterZozAdapter read = tintedAdapter();
        // the adapter's member written as it stands: IProperty's own writer, without the filter
        throughJson([&](sl::Message& message) { sent.IProperty::serialize(message); }, read);
        EXPECT_EQ(read.offsetsActive, c.offsetsActive);
        EXPECT_EQ(read.factorsActive, c.factorsActive);
    }
}

TEST(ColorFilterZozAdapter, APeersFilterCutShortReadsAsTheNeutralFilter)
{
    const Bytes cutShort[] = {{}, {0x02, 0x01, 0x00}, {0x03, 1, 0, 2, 0, 3, 0, 4, 0, 0x80}};
    for (const Bytes& bytes : cutShort) {
        SCOPED_TRACE(bytes.size());
        ColorFilterZozAdapter sent;
        sent.mAdapter = listOf(bytes);
        ColorFilterZozAdapter read = tintedAdapter();
        throughJson([&](sl::Message& message) { sent.IProperty::serialize(message); }, read);
        EXPECT_TRUE(read.equals(hx::ColorFilter()));
    }
}

TEST(ColorFilterZozAdapter, TravelsInZozXmlUnderItsXmlName)
{
    const ColorFilterZozAdapter sent = tintedAdapter();
    const SmartPtr<sl::SerialScatterGather> package = sl::asZozXml(sent);
    std::string text;
    package->textPart().peek(text);
    std::string binary;
    package->binaryPart().peek(binary);
    EXPECT_NE(text.find("ColorFilter"), std::string::npos) << text;
    EXPECT_EQ(text.find("ColorFilterZozAdapter"), std::string::npos) << text;

    ColorFilterZozAdapter read;
    ASSERT_TRUE(sl::asNative(read, text.c_str(), binary.data(), static_cast<unsigned>(binary.size()),
                             SmartPtr<sl::TypeRepository>()));
    EXPECT_TRUE(read.equals(sent));
}

TEST(ColorFilterZozAdapter, ReflectionRecord)
{
    const sl::TypeInfo* record = ColorFilterZozAdapter::getStaticTypeInfo();
    EXPECT_EQ(record->GetBaseClass(), sl::IProperty::getStaticTypeInfo());
    EXPECT_EQ(record->GetTypeName(), "ColorFilterZozAdapter");
    EXPECT_EQ(record->GetXmlName(), "ColorFilter");
    EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 64u);
    ASSERT_NE(record->GetClassVersion(), nullptr);
    EXPECT_EQ(record->GetClassVersion()->version(), (sl::ClassVersion::Numbers{1, 29, 0, 0}));
    EXPECT_EQ(record->GetClassVersion()->type(), sl::ClassVersion::ReflectedClass);
    ASSERT_EQ(record->GetProperties().size(), 1u);
    EXPECT_EQ(record->GetProperties()[0]->GetName(), "mAdapter");
    EXPECT_STREQ(record->GetProperties()[0]->GetType()->GetXmlName_c_str(), "sl:byteArray");

    SmartPtr<sl::ISerializable> made(ColorFilterZozAdapter::CreateClass_("filter", sl::IS_UNINITIALIZED, false, 0, 0));
    auto* adapter = dynamic_cast<ColorFilterZozAdapter*>(made.get());
    ASSERT_NE(adapter, nullptr);
    EXPECT_TRUE(adapter->equals(hx::ColorFilter()));
}
