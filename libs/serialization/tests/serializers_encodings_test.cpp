// Every kind of value of the serializers through both encodings: written with the value
// descriptors, carried as text (and binary appendix), read back with them.
#include "Reflection.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"
#include "support/MessageTestSupport.h"
#include "support/ReflectionTestClasses.h"

#include <gtest/gtest.h>

#include <sstream>
#include <typeinfo>

using sl::Message;
using sl::RpcProperty;

namespace {

// Wide needs more than 16 bits and is negative, so an encoding that narrowed the number or lost
// its sign would not give it back.
enum class Mode { Off = 0, On = 1, Wide = -100000 };

// A record with a member of every kind.
class AllKinds : public sl::IProperty {
    SL_REFLECTED_CLASS(AllKinds, "demo::AllKinds")
public:
    // Lists the base and every data member declared below. A member added to the class has to be
    // entered here, and in filled() and expectSame() as well, or the round trip does not cover it.
    static void describe(sl::ClassDescription<AllKinds>& c)
    {
        c.base<sl::IProperty>();
        c.property("flag", &AllKinds::flag);
        c.property("narrow", &AllKinds::narrow);
        c.property("narrowUnsigned", &AllKinds::narrowUnsigned);
        c.property("number", &AllKinds::number);
        c.property("wrapped", &AllKinds::wrapped);
        c.property("wide", &AllKinds::wide);
        c.property("wideWrapped", &AllKinds::wideWrapped);
        c.property("ratio", &AllKinds::ratio);
        c.property("precise", &AllKinds::precise);
        c.property("text", &AllKinds::text);
        c.property("mode", &AllKinds::mode);
        c.property("when", &AllKinds::when);
        c.property("stamp", &AllKinds::stamp);
        c.property("bytes", &AllKinds::bytes);
        c.property("point", &AllKinds::point);
        c.property("rect", &AllKinds::rect);
        c.property("region", &AllKinds::region);
        c.property("numbers", &AllKinds::numbers);
        c.property("names", &AllKinds::names);
        c.property("areas", &AllKinds::areas);
        c.property("flags", &AllKinds::flags);
        c.property("sorted", &AllKinds::sorted);
        c.property("table", &AllKinds::table);
        c.property("multi", &AllKinds::multi);
        c.property("couple", &AllKinds::couple);
        c.property("nested", &AllKinds::nested);
        c.property("circle", &AllKinds::circle);
        c.property("identity", &AllKinds::identity);
        c.property("shape", &AllKinds::shape);
        c.property("list", &AllKinds::list);
    }

    bool flag = false;
    short narrow = 0;
    unsigned short narrowUnsigned = 0;
    int number = 0;
    unsigned int wrapped = 0;
    long wide = 0;
    unsigned long wideWrapped = 0;
    float ratio = 0;
    double precise = 0;
    std::string text;
    Mode mode = Mode::Off;
    hx::time::DateTime when;
    tm stamp{};
    hx::mem::MemoryAtomList bytes;
    hx::Point point;
    hx::Rect rect;
    hx::Region region;
    std::vector<int> numbers;
    std::list<std::string> names;
    std::deque<hx::Rect> areas;
    std::vector<bool> flags;
    std::set<std::string> sorted;
    std::map<int, std::string> table;
    std::multimap<std::string, long> multi;
    std::pair<unsigned int, std::string> couple;
    std::map<std::string, std::vector<std::pair<int, hx::Point>>> nested;
    // Held by value, while shape below holds a class of the same family through a pointer to its
    // base. The two take different routes through the serializers.
    demo::Circle circle;
    demo::Identity identity;
    SmartPtr<demo::Shape> shape;
    // Owned by the record, since the destructor deletes it. Whatever reading stores here must
    // therefore come from new.
    std::vector<int>* list = nullptr;

    ~AllKinds() override { delete list; }
};

// The caller owns the result; the tests put it straight into a SmartPtr. Most values sit at the
// edge of their type or contain characters an encoding has to escape, so a narrowing or a missed
// escape shows up in expectSame().
AllKinds* filled()
{
    auto* v = new AllKinds();
    v->flag = true;
    v->narrow = -32768;
    v->narrowUnsigned = 65535;
    // The lowest int, written as a subtraction because 2147483648 itself does not fit an int.
    v->number = -2147483647 - 1;
    // Above 2147483647, so the top bit is set and the same bits read as a signed int are negative.
    v->wrapped = 4000000000u;
    v->wide = -(1l << 62);
    // Equals 9223372036854775813, past the largest signed 64-bit number. This line and the one
    // before need a long of 64 bits.
    v->wideWrapped = (1ul << 63) + 5;
    v->ratio = 1.25f;
    // Has no exact binary form, unlike 1.25 above, so text must carry enough digits to give back
    // the identical double.
    v->precise = -0.1;
    // Mixes markup characters, a separator, a backslash, letters outside ASCII and a sequence that
    // already looks like an escape and must come back unchanged.
    v->text = "a#b\\c,d#quot;e <&> Grüße";
    v->mode = Mode::Wide;
    v->when = hx::time::DateTime{1765530303, 0};
    // Years count from 1900 and months from 0, so this is 12 December 2026, 09:05:03. The daylight
    // flag stays 0, which fits a winter date in the fixture's zone.
    v->stamp.tm_year = 126;
    v->stamp.tm_mon = 11;
    v->stamp.tm_mday = 12;
    v->stamp.tm_hour = 9;
    v->stamp.tm_min = 5;
    v->stamp.tm_sec = 3;
    // The length is passed because the first byte is zero and would end a C string. The space
    // after \x10 ends the hex escape, which would otherwise take in the b of "binary".
    v->bytes = hx::mem::MemoryAtomList("\x00\xff\x10 binary", 10);
    v->point = hx::Point(-3, 4);
    v->rect = hx::Rect(1, 2, 30, 40);
    // Two rectangles with a gap between x = 10 and x = 20, so the region cannot be carried as its
    // bounding box.
    v->region = hx::Region(hx::Rect(0, 0, 10, 10));
    v->region.AddRect(hx::Rect(20, 0, 25, 5));
    v->numbers = {3, -1, 4};
    // An empty element, one with a comma inside and one that resembles an escape: the array must
    // keep three elements, not split or drop any.
    v->names = {"", "x,y", "#quot;"};
    v->areas = {hx::Rect(0, 0, 1, 1), hx::Rect()};
    v->flags = {true, false};
    v->sorted = {"b", "a"};
    v->table = {{1, "one"}, {-2, ""}};
    // The key "k" appears twice. Comparing multimaps goes element by element, so the order 1, 2
    // under that key has to survive too.
    v->multi = {{"k", 1}, {"k", 2}, {"a", 3}};
    // The largest unsigned int, whose bits read as a signed int are -1.
    v->couple = {4294967295u, "max"};
    // The second entry has both an empty key and an empty array, which must still come back as an
    // entry.
    v->nested = {{"n", {{1, hx::Point(1, 2)}}}, {"", {}}};
    v->circle.mName = "inner";
    v->circle.mRadius = 8;
    v->identity.mId = "id-7";
    auto* shape = new demo::Circle();
    shape->mName = "pointed";
    shape->mRadius = 2;
    v->shape = shape;
    v->list = new std::vector<int>{7, 8};
    return v;
}

std::string bytesOf(const hx::mem::MemoryAtomList& list)
{
    std::string s;
    list.peek(s);
    return s;
}

// Pass the original as a and the copy that was read as b: only the pointers of b are checked
// before they are followed. A failed ASSERT leaves this function alone, and the calling test goes
// on.
void expectSame(const AllKinds& a, const AllKinds& b)
{
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.narrow, b.narrow);
    EXPECT_EQ(a.narrowUnsigned, b.narrowUnsigned);
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(a.wrapped, b.wrapped);
    EXPECT_EQ(a.wide, b.wide);
    EXPECT_EQ(a.wideWrapped, b.wideWrapped);
    EXPECT_EQ(a.ratio, b.ratio);
    EXPECT_EQ(a.precise, b.precise);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.when.seconds, b.when.seconds);
    // Compares the moments rather than the fields, because filled() leaves the weekday and day of
    // year at zero. mktime normalizes its argument in place, hence the casts.
    EXPECT_EQ(std::mktime(const_cast<tm*>(&a.stamp)), std::mktime(const_cast<tm*>(&b.stamp)));
    EXPECT_EQ(bytesOf(a.bytes), bytesOf(b.bytes));
    EXPECT_EQ(a.point, b.point);
    EXPECT_EQ(a.rect, b.rect);
    EXPECT_TRUE(a.region.equals(b.region));
    EXPECT_EQ(a.numbers, b.numbers);
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(a.areas, b.areas);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.sorted, b.sorted);
    EXPECT_EQ(a.table, b.table);
    EXPECT_EQ(a.multi, b.multi);
    EXPECT_EQ(a.couple, b.couple);
    EXPECT_EQ(a.nested, b.nested);
    EXPECT_EQ(a.circle.mName, b.circle.mName);
    EXPECT_EQ(a.circle.mRadius, b.circle.mRadius);
    EXPECT_EQ(a.identity.mId, b.identity.mId);
    ASSERT_TRUE(b.shape);
    EXPECT_EQ(a.shape->mName, b.shape->mName);
    ASSERT_NE(b.list, nullptr);
    EXPECT_EQ(*a.list, *b.list);
}

// A message of each encoding, written and then carried to a fresh message for reading.
struct XmlEncoding {
    // Tells the round trip test whether the class behind a base pointer can be checked after
    // reading.
    static constexpr bool cHasTypeNames = true;
    static SmartPtr<Message> make() { return SmartPtr<Message>(new sl::XmlMessage()); }
    // Takes the package form rather than plain text, so the binary appendix travels along with the
    // XML.
    static SmartPtr<Message> carry(Message& written, const SmartPtr<sl::TypeRepository>& repository)
    {
        const SmartPtr<sl::SerialScatterGather> package = written.GetBinaryPackage();
        SmartPtr<sl::XmlMessage> reader(new sl::XmlMessage());
        reader->Initialize(*package, repository);
        return SmartPtr<Message>(reader);
    }
};

struct JsonEncoding {
    static constexpr bool cHasTypeNames = false;
    static SmartPtr<Message> make() { return SmartPtr<Message>(new sl::JsonMessage()); }
    static SmartPtr<Message> carry(Message& written, const SmartPtr<sl::TypeRepository>& repository)
    {
        SmartPtr<sl::JsonMessage> reader(new sl::JsonMessage());
        // The cast is unchecked and holds because the message comes from make() of this same
        // struct.
        reader->reset(static_cast<sl::JsonMessage&>(written).asCompactString());
        reader->AssignTypeRepository(repository);
        return SmartPtr<Message>(reader);
    }
};

// Values go into out with write(), carry() turns out into in, and read() takes them from in. Reads
// must follow the order of the writes, since the messages are sequential.
template <class Encoding> class ThroughEncodings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only concrete classes are registered. The bases Shape and Tool are what the tests
        // declare their pointers as.
        repository->SetType(demo::Circle::getStaticTypeInfo());
        repository->SetType(demo::Square::getStaticTypeInfo());
        repository->SetType(demo::Hammer::getStaticTypeInfo());
    }

    template <class T> void write(const T& value) { RpcProperty<T>::serialize(*out, const_cast<T*>(&value)); }
    void carry() { in = Encoding::carry(*out, repository); }
    template <class T> T read()
    {
        // Value-initialized, so numbers start at zero and raw pointers at null before the
        // serializer sees them.
        T value{};
        RpcProperty<T>::deserialize(&value, *in);
        return value;
    }

    // Declared first, so it is constructed before the messages and destroyed after them. The rule
    // means one hour ahead of UTC, two in summer.
    test_support::ZoneScope zone{"CET-1CEST,M3.5.0,M10.5.0/3"};
    SmartPtr<sl::TypeRepository> repository{new sl::TypeRepository()};
    SmartPtr<Message> out = Encoding::make();
    // Null until carry() has run, so read() may not be called earlier.
    SmartPtr<Message> in;
};

using Encodings = ::testing::Types<XmlEncoding, JsonEncoding>;
TYPED_TEST_SUITE(ThroughEncodings, Encodings);

TYPED_TEST(ThroughEncodings, EveryKindOfMemberRoundTrips)
{
    SmartPtr<AllKinds> original(filled());
    original->serialize(*this->out);
    this->out->WriteSignedInt(99); // what follows is still in step
    this->carry();
    SmartPtr<AllKinds> back(new AllKinds());
    back->deserialize(*this->in);
    expectSame(*original, *back);
    // A number written after the record must come back as 99. Had any member read too much or too
    // little, this would be off even if the members looked right.
    int sentinel = 0;
    this->in->ReadSignedInt(sentinel);
    EXPECT_EQ(sentinel, 99);
    if (TypeParam::cHasTypeNames) {
        const demo::Shape& shape = *back->shape;
        EXPECT_EQ(typeid(shape), typeid(demo::Circle)) << "the repository made the class named in the message";
    }
}

TYPED_TEST(ThroughEncodings, DuplicatesOnReading)
{
    // Written twice because each read uses up one value: the first copy is read as a map, the
    // second as a multimap.
    this->write(std::multimap<int, std::string>{{1, "first"}, {1, "second"}});
    this->write(std::multimap<int, std::string>{{1, "first"}, {1, "second"}});
    this->write(std::vector<int>{2, 1, 2});
    this->carry();
    // The map keeps the first of two equal keys. The extra parentheses stop the macro from
    // splitting its arguments at the template's comma.
    EXPECT_EQ((this->template read<std::map<int, std::string>>()), (std::map<int, std::string>{{1, "first"}}));
    const auto both = this->template read<std::multimap<int, std::string>>();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both.begin()->second, "first");
    EXPECT_EQ(std::next(both.begin())->second, "second");
    EXPECT_EQ(this->template read<std::set<int>>(), (std::set<int>{1, 2}));
}

TYPED_TEST(ThroughEncodings, AbstractPointeeWithoutRepositoryIsPassedOver)
{
    auto* hammer = new demo::Hammer();
    hammer->mWeight = 4;
    this->write(SmartPtr<demo::Tool>(hammer));
    this->write(std::string("after"));
    // Has to come before carry(), which hands the repository to the reader.
    this->repository = nullptr;
    this->carry();
    EXPECT_FALSE(this->template read<SmartPtr<demo::Tool>>());
    EXPECT_EQ(this->template read<std::string>(), "after");
}

TYPED_TEST(ThroughEncodings, PropertyObjectsCompareByTheirBytes)
{
    SmartPtr<AllKinds> a(filled());
    SmartPtr<AllKinds> b(filled());
    // The two records hold different shape and list objects with equal content, so equality cannot
    // rest on addresses.
    EXPECT_TRUE(a->equals(*b));
    b->bytes = hx::mem::MemoryAtomList("\x00\xff\x10 binarY", 10);
    EXPECT_FALSE(a->equals(*b)) << "the binary appendix is compared too";
    std::ostringstream text;
    text << *a;
    EXPECT_NE(text.str().find("pointed"), std::string::npos);
}

// References and type names travel in the XML form only.
class ThroughXml : public ThroughEncodings<XmlEncoding> {
protected:
    demo::FakeRemoteObjects remote;
};

TEST_F(ThroughXml, NullPointersAndReferences)
{
    demo::Remote live;
    remote.mObjects["peer/remote"] = &live;
    write(SmartPtr<demo::Circle>());
    {
        // The reference is closed when this object is destroyed, so the braces end it before the
        // next one begins.
        Message::WriteReference reference(*out, "Remote", "peer/remote");
    }
    {
        // Same peer name as before, but asked for as a Circle, which is not a remote class;
        // reading gives null although the name is known.
        Message::WriteReference reference(*out, "Circle", "peer/remote");
    }
    carry();
    EXPECT_FALSE(read<SmartPtr<demo::Circle>>());
    EXPECT_EQ(read<demo::Remote*>(), &live);
    EXPECT_EQ(read<demo::Circle*>(), nullptr);
}

TEST_F(ThroughXml, AClassThatIsNotThePointeesIsNeverCreated)
{
    auto* square = new demo::Square();
    square->mName = "square";
    square->mSide = 9;
    write(SmartPtr<demo::Shape>(square));
    carry();
    // The message names Square, which is no Circle. Reading falls back to making the declared
    // class, and the name still arrives.
    const SmartPtr<demo::Circle> back = read<SmartPtr<demo::Circle>>();
    ASSERT_TRUE(back);
    const demo::Circle& circle = *back;
    EXPECT_EQ(typeid(circle), typeid(demo::Circle));
    EXPECT_EQ(back->mName, "square");
}

TEST_F(ThroughXml, ArraySizesFromThePeerAreChecked)
{
    SmartPtr<sl::XmlMessage> forged(new sl::XmlMessage());
    // The first array claims 100000000 elements but holds two; the second is honest and shows that
    // the reader is still in step afterwards.
    forged->reset("<Msg><Val type=\"sl:array[xs:int]\" arraySize=\"100000000\">1,2</Val>"
                  "<Val type=\"sl:array[xs:int]\" arraySize=\"2\">5,6</Val></Msg>");
    std::vector<int> claimed{9};
    RpcProperty<std::vector<int>>::deserialize(&claimed, *forged);
    // An upper bound, so the reader may keep the two elements present or drop the array, but not
    // grow to the claimed size.
    EXPECT_LE(claimed.size(), 2u);
    std::vector<int> next;
    RpcProperty<std::vector<int>>::deserialize(&next, *forged);
    EXPECT_EQ(next, (std::vector<int>{5, 6}));
}

} // namespace
