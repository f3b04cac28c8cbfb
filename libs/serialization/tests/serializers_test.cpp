// The value serializers through a recording visitor: names and traits by kind, what each kind
// writes, and what reading makes of it (containers, duplicates, pointers and references).
#include "Reflection.h"
#include "support/ReflectionRecordingMessage.h"
#include "support/ReflectionTestClasses.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <typeinfo>

using reflection_test::RecordingMessage;
using sl::RpcProperty;
using sl::TypeInfo;

namespace {

// A scoped enumeration without a stated type has int beneath it, so it counts as fixed. The
// negative value checks that the sign survives.
enum class Colour { Red = 1, Blue = -7 };
// With no stated type, the language guarantees only the values that fit the bits of the
// enumerators, here 0 and 1. Converting a larger number to it is undefined, which is why the trait
// must be false.
enum Unfixed { UnfixedA, UnfixedB };
enum Fixed : uint8_t { FixedA };
// Only enumerations that can hold any number a peer sends are accepted.
static_assert(sl::reflection::HasFixedUnderlyingType<Colour>::value);
static_assert(sl::reflection::HasFixedUnderlyingType<Fixed>::value);
static_assert(!sl::reflection::HasFixedUnderlyingType<Unfixed>::value);
// Has neither a description nor serialize methods, so the serializers treat it as an unknown type.
struct Opaque {
    int hidden = 3;
};

// ---------------------------------------------------------------------------------------
// Names and traits

struct Described {
    const TypeInfo* record;
    const char* cppName;
    const char* xmlName;
    uint32_t traits;
};

TEST(Descriptors, NamesAndTraitsByKind)
{
    // The second template argument is added to the trait bits: 768 turns the enum's 2049 into 2817
    // and its name into "static const enum", and 256 turns the vector's 32 into 288. The XML name
    // ignores such qualifiers, and a pointer takes the XML name of its pointee, so several C++
    // types share one XML name.
    const Described cases[] = {
        {RpcProperty<bool>::getStaticTypeInfo(), "bool", "xs:boolean", 1},
        {RpcProperty<short>::getStaticTypeInfo(), "signed short", "xs:int", 1},
        {RpcProperty<unsigned short>::getStaticTypeInfo(), "unsigned short", "xs:int", 1},
        {RpcProperty<int>::getStaticTypeInfo(), "signed int", "xs:int", 1},
        {RpcProperty<unsigned int>::getStaticTypeInfo(), "unsigned int", "xs:int", 1},
        {RpcProperty<long>::getStaticTypeInfo(), "ACE_INT64", "xs:long", 1},
        {RpcProperty<unsigned long>::getStaticTypeInfo(), "ACE_UINT64", "xs:long", 1},
        {RpcProperty<float>::getStaticTypeInfo(), "float", "xs:float", 1},
        {RpcProperty<double>::getStaticTypeInfo(), "double", "xs:double", 1},
        {RpcProperty<std::string>::getStaticTypeInfo(), "std::string", "xs:string", 1},
        {RpcProperty<tm>::getStaticTypeInfo(), "tm", "xs:dateTime", 1},
        {RpcProperty<hx::time::DateTime>::getStaticTypeInfo(), "hx::time::DateTime", "xs:dateTime", 1},
        {RpcProperty<hx::mem::MemoryAtomList>::getStaticTypeInfo(), "hx::mem::MemoryAtomList", "sl:byteArray", 1},
        {RpcProperty<hx::Point>::getStaticTypeInfo(), "hx::Point", "sl:Point", 0},
        {RpcProperty<hx::Rect>::getStaticTypeInfo(), "hx::Rect", "sl:Rect", 0},
        {RpcProperty<hx::Region>::getStaticTypeInfo(), "hx::Region", "sl:Region", 0},
        {RpcProperty<void>::getStaticTypeInfo(), "void", "xs:void", 1024},
        {RpcProperty<Colour>::getStaticTypeInfo(), "enum", "xs:int", 2049},
        {RpcProperty<Colour, 768>::getStaticTypeInfo(), "static const enum", "xs:int", 2817},
        {RpcProperty<demo::Circle>::getStaticTypeInfo(), "demo::Circle", "Circle", 2},
        {RpcProperty<demo::Identity>::getStaticTypeInfo(), "anonymous", "anonymous", 2},
        {RpcProperty<sl::ISerializable>::getStaticTypeInfo(), "anonymous", "anonymous", 2},
        {RpcProperty<Opaque>::getStaticTypeInfo(), "unknown", "unknown", 0},
        {RpcProperty<demo::Circle*>::getStaticTypeInfo(), "demo::Circle*", "Circle", 8},
        {RpcProperty<const demo::Circle*>::getStaticTypeInfo(), "const demo::Circle*", "Circle", 8},
        {RpcProperty<SmartPtr<demo::Circle>>::getStaticTypeInfo(), "hx::smart_ptr::SmartPtr<demo::Circle>", "Circle", 16},
        {RpcProperty<std::vector<int>>::getStaticTypeInfo(), "std::vector<signed int>", "sl:array[xs:int]", 32},
        {RpcProperty<std::vector<int>, 256>::getStaticTypeInfo(), "const std::vector<signed int>", "sl:array[xs:int]",
         288},
        {RpcProperty<std::list<std::string>>::getStaticTypeInfo(), "std::list<std::string>", "sl:array[xs:string]", 32},
        {RpcProperty<std::deque<hx::Rect>>::getStaticTypeInfo(), "std::deque<hx::Rect>", "sl:array[sl:Rect]", 32},
        {RpcProperty<std::set<int>>::getStaticTypeInfo(), "std::set<signed int>", "sl:array[xs:int]", 64},
        {RpcProperty<std::map<int, std::string>>::getStaticTypeInfo(), "std::map<signed int,std::string>",
         "sl:dict[xs:int,xs:string]", 128},
        {RpcProperty<std::multimap<std::string, bool>>::getStaticTypeInfo(), "std::multimap<std::string,bool>",
         "sl:dict[xs:string,xs:boolean]", 128},
        {RpcProperty<std::pair<int, bool>>::getStaticTypeInfo(), "std::pair<signed int,bool>",
         "sl:pair[xs:int,xs:boolean]", 4098},
    };
    // The C++ name is printed with each failure, since the row cannot be told from the line
    // number.
    for (const Described& c : cases) {
        EXPECT_EQ(c.record->GetCppName(), c.cppName);
        EXPECT_EQ(c.record->GetXmlName(), c.xmlName) << c.cppName;
        EXPECT_EQ(c.record->GetTraits(), c.traits) << c.cppName;
    }
    // Compares addresses: the serializer hands out the record of the class itself and not a second
    // one with the same content.
    EXPECT_EQ(RpcProperty<demo::Circle>::getStaticTypeInfo(), demo::Circle::getStaticTypeInfo())
        << "a class record is its own descriptor";
    // Key first, then value. Comparing pointers works because asking for the same type again
    // yields the same record.
    const std::vector<const TypeInfo*> keyAndValue{RpcProperty<int>::getStaticTypeInfo(),
                                                   RpcProperty<std::string>::getStaticTypeInfo()};
    using IntToText = std::map<int, std::string>;
    EXPECT_EQ(RpcProperty<IntToText>::getStaticTypeInfo()->GetArgumentTypes(), keyAndValue);
}

// The nested pairs and maps would spell out a far longer name. The cut takes the end and keeps the
// beginning, so the outer type stays recognizable.
TEST(Descriptors, LongNamesAreCut)
{
    using Wide = std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>>;
    using Wider = std::pair<Wide, std::pair<Wide, Wide>>;
    const std::string name = RpcProperty<Wider>::getStaticTypeInfo()->GetTypeName();
    EXPECT_EQ(name.size(), 254u);
    // Searching backwards from position 0 can match only there, so this is a test for a prefix.
    // The outer name stands without std::, while its arguments keep theirs.
    EXPECT_EQ(name.rfind("pair<std::map<std::pair<std::string,std::string>,", 0), 0u);
}

TEST(Descriptors, NamePatterns)
{
    std::string text = "aaa";
    // The first two letters become b and the search goes on after them, leaving the third a: "ba",
    // not "ab".
    sl::str_replace("aa", "b", text);
    EXPECT_EQ(text, "ba") << "left to right without overlap";
    // An empty pattern matches everywhere, so it has to leave the text alone instead of looping.
    sl::str_replace("", "x", text);
    EXPECT_EQ(text, "ba");
    text = "%cpp0";
    // The replacement contains the pattern. Searching the inserted text again would never end.
    sl::str_replace("%cpp0", "%cpp0%cpp0", text);
    EXPECT_EQ(text, "%cpp0%cpp0") << "replaced text is not searched again";

    const TypeInfo* element = RpcProperty<int>::getStaticTypeInfo();
    // %s takes the last argument, and the digit in %cpp0 or %xml1 picks the first or second
    // record.
    EXPECT_EQ(sl::createTypeName(element, nullptr, "%s<%cpp0>", "deque"), "deque<signed int>");
    // A null record leaves its placeholder standing: %xml0 remains as text while %xml1 becomes
    // xs:int.
    EXPECT_EQ(sl::createTypeName(nullptr, element, "[%xml0|%xml1]", nullptr), "[%xml0|xs:int]");
    // A null pattern gives an empty name.
    EXPECT_EQ(sl::createTypeName(nullptr, nullptr, nullptr, nullptr), "");
}

// ---------------------------------------------------------------------------------------
// Writing and reading

template <class T> void write(RecordingMessage& message, const T& value)
{
    RpcProperty<T>::serialize(message, const_cast<T*>(&value));
}

// Continues at the message's readAt, so consecutive calls take consecutive values.
template <class T> T read(RecordingMessage& message)
{
    T value{};
    RpcProperty<T>::deserialize(&value, message);
    return value;
}

// Besides the value, checks that reading used up exactly the tokens that writing produced. A
// serializer that leaves one behind would put whatever follows out of step. T must be copyable and
// default constructible.
template <class T> T roundTrip(const T& value)
{
    RecordingMessage message;
    write(message, value);
    T back = read<T>(message);
    EXPECT_EQ(message.readAt, message.tokens.size()) << message.ops();
    return back;
}

TEST(Serializers, ScalarsAndUnsignedWrap)
{
    EXPECT_EQ(roundTrip(true), true);
    // The type is named because the literal is an int, and deduction would test the int serializer
    // again.
    EXPECT_EQ(roundTrip<short>(-5), -5);
    EXPECT_EQ(roundTrip<unsigned short>(65535), 65535);
    EXPECT_EQ(roundTrip(-2147483647 - 1), -2147483647 - 1);
    EXPECT_EQ(roundTrip(4000000000u), 4000000000u);
    EXPECT_EQ(roundTrip(std::numeric_limits<long>::min()), std::numeric_limits<long>::min());
    EXPECT_EQ(roundTrip((1ul << 63) + 5), (1ul << 63) + 5);
    EXPECT_EQ(roundTrip(1.5f), 1.5f);
    EXPECT_EQ(roundTrip(-2.25), -2.25);
    // The 14 counts the zero in the middle; without it the string would stop after "text".
    EXPECT_EQ(roundTrip(std::string("text\0with zero", 14)), std::string("text\0with zero", 14));
    EXPECT_EQ(roundTrip(Colour::Blue), Colour::Blue);

    RecordingMessage message;
    write(message, 4000000000u);
    write(message, (1ul << 63) + 5);
    // Unsigned numbers use the same operations as signed ones of their width.
    EXPECT_EQ(message.ops(), "int long");
    // 4000000000 - 4294967296 = -294967296. Reading converts back to unsigned, which adds
    // 4294967296 again.
    EXPECT_EQ(message.tokens[0].numbers[0], -294967296) << "the signed number with the same bits";
    EXPECT_LT(message.tokens[1].numbers[0], 0);
}

TEST(Serializers, GeometryDateTimesAndBinary)
{
    EXPECT_EQ(roundTrip(hx::Point(-3, 4)), hx::Point(-3, 4));
    EXPECT_EQ(roundTrip(hx::Rect(1, 2, 30, 40)), hx::Rect(1, 2, 30, 40));
    hx::Region region(hx::Rect(0, 0, 10, 10));
    region.AddRect(hx::Rect(20, 0, 25, 5));
    // Compared with equals() on two separate rectangles, so losing either one would show.
    EXPECT_TRUE(roundTrip(region).equals(region));

    // The 250 milliseconds must come back as well as the seconds.
    const hx::time::DateTime when{1765000000, 250};
    const hx::time::DateTime back = roundTrip(when);
    EXPECT_EQ(back.seconds, when.seconds);
    EXPECT_EQ(back.milliseconds, when.milliseconds);
    tm stamp{};
    stamp.tm_year = 126;
    stamp.tm_mon = 11;
    stamp.tm_mday = 12;
    stamp.tm_hour = 9;
    EXPECT_EQ(roundTrip(stamp).tm_mday, 12);

    hx::mem::MemoryAtomList bytes("\x00\x01\xff", 3);
    std::string seen;
    // peek() copies the bytes into seen before the temporary list is destroyed at the end of the
    // statement.
    roundTrip(bytes).peek(seen);
    EXPECT_EQ(seen, std::string("\x00\x01\xff", 3));
}

// The target starts with nine bytes of its own. Reading that appended would give "old bytesnew".
TEST(Serializers, BinaryReadReplacesTheOldBytes)
{
    RecordingMessage message;
    write(message, hx::mem::MemoryAtomList("new", 3));
    hx::mem::MemoryAtomList target("old bytes", 9);
    RpcProperty<hx::mem::MemoryAtomList>::deserialize(&target, message);
    std::string seen;
    target.peek(seen);
    EXPECT_EQ(seen, "new");
}

TEST(Serializers, ContainersAndPairs)
{
    EXPECT_EQ(roundTrip(std::vector<int>{3, -1, 4}), (std::vector<int>{3, -1, 4}));
    EXPECT_EQ(roundTrip(std::list<std::string>{"a", "", "c"}), (std::list<std::string>{"a", "", "c"}));
    EXPECT_EQ(roundTrip(std::deque<double>{0.5}), (std::deque<double>{0.5}));
    // std::vector<bool> packs its elements as bits and hands out proxies, so no bool pointer to an
    // element exists for a serializer to fill.
    EXPECT_EQ(roundTrip(std::vector<bool>{true, false, true}), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(roundTrip(std::set<unsigned int>{1, 4000000000u}), (std::set<unsigned int>{1, 4000000000u}));
    // An empty container still has to write its opening and closing tokens, or the reader would
    // take the next value for it.
    EXPECT_EQ(roundTrip(std::vector<int>{}), std::vector<int>{});
    EXPECT_EQ(roundTrip(std::pair<int, std::string>{7, "x"}), (std::pair<int, std::string>{7, "x"}));
    using Nested = std::map<std::string, std::vector<std::pair<long, hx::Rect>>>;
    // Covers an array of pairs inside a map and an empty array under an empty key.
    const Nested nested{{"k", {{1, hx::Rect(0, 0, 1, 1)}, {-2, hx::Rect()}}}, {"", {}}};
    EXPECT_EQ(roundTrip(nested), nested);
    // Stored as 0, 1, 1 whatever the order here; "a" must stay before "b" under the equal key.
    const std::multimap<int, std::string> multi{{1, "a"}, {1, "b"}, {0, "z"}};
    EXPECT_EQ(roundTrip(multi), multi);
}

// An enumeration counts as intrinsic, just like a number or string. Rectangles, pairs and thus the
// entries of a map have parts of their own, and the array must announce that when it is opened.
TEST(Serializers, ArraysAreComplexUnlessTheirElementsAreIntrinsic)
{
    // Each row holds a writing function rather than a value, since the values have different types
    // and could not share a table otherwise.
    struct Case {
        std::function<void(RecordingMessage&)> write;
        bool complexElements;
    } cases[] = {
        {[](RecordingMessage& m) { write(m, std::vector<std::string>{"a"}); }, false},
        {[](RecordingMessage& m) { write(m, std::vector<int>{1}); }, false},
        {[](RecordingMessage& m) { write(m, std::vector<Colour>{Colour::Red}); }, false},
        {[](RecordingMessage& m) { write(m, std::vector<hx::Rect>{hx::Rect()}); }, true},
        {[](RecordingMessage& m) { write(m, std::vector<std::pair<int, int>>{{1, 2}}); }, true},
        {[](RecordingMessage& m) { write(m, std::map<int, int>{{1, 2}}); }, true},
    };
    for (const Case& c : cases) {
        RecordingMessage message;
        c.write(message);
        ASSERT_EQ(message.tokens[0].op, "array");
        EXPECT_EQ(message.tokens[0].complexElements, c.complexElements) << message.tokens[0].text;
    }
    RecordingMessage map;
    write(map, std::map<int, std::string>{{1, "a"}});
    // Inside a map each entry is a bare pair, because the array has already announced complex
    // elements.
    EXPECT_EQ(map.ops(), "array pair int string /pair /array");
    EXPECT_EQ(map.tokens[0].text, "sl:dict[xs:int,xs:string]");
    RecordingMessage pair;
    write(pair, std::pair<int, bool>{1, true});
    // A pair on its own is wrapped in complex tokens, which the entries of a map lack.
    EXPECT_EQ(pair.ops(), "complex pair int bool /pair /complex");
}

TEST(Serializers, DuplicatesOnReading)
{
    RecordingMessage twice;
    write(twice, std::multimap<int, std::string>{{1, "first"}, {1, "second"}});
    EXPECT_EQ((read<std::map<int, std::string>>(twice)), (std::map<int, std::string>{{1, "first"}}));
    // The recorded tokens remain after reading, so going back to the start lets the same message
    // be read as another container type.
    twice.readAt = 0;
    const auto both = read<std::multimap<int, std::string>>(twice);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both.begin()->second, "first");
    EXPECT_EQ(std::next(both.begin())->second, "second");

    RecordingMessage repeated;
    write(repeated, std::vector<int>{2, 1, 2});
    // Elements that are already there are dropped: 2, 1, 2 gives the set 1, 2.
    EXPECT_EQ(read<std::set<int>>(repeated), (std::set<int>{1, 2}));
}

// The target starts with three elements. Without emptying it first, the result would be 1, 2, 3,
// 9.
TEST(Serializers, ReadingEmptiesTheContainerFirst)
{
    RecordingMessage message;
    write(message, std::vector<int>{9});
    std::vector<int> target{1, 2, 3};
    RpcProperty<std::vector<int>>::deserialize(&target, message);
    EXPECT_EQ(target, std::vector<int>{9});
}

// Such a type still compiles, writes no token and reads nothing. Deserializing returns the same
// object, unchanged.
TEST(Serializers, UnknownTypesAreNotTransferred)
{
    RecordingMessage message;
    Opaque opaque;
    opaque.hidden = 5;
    RpcProperty<Opaque>::serialize(message, &opaque);
    EXPECT_TRUE(message.tokens.empty());
    EXPECT_EQ(RpcProperty<Opaque>::deserialize(&opaque, message), &opaque);
    EXPECT_EQ(opaque.hidden, 5);
}

// ---------------------------------------------------------------------------------------
// Objects, pointers and references

demo::Circle* circle(const char* name, int radius)
{
    auto* c = new demo::Circle();
    c->mName = name;
    c->mRadius = radius;
    return c;
}

TEST(ObjectValues, ReflectedAndPlainClassesWriteThemselves)
{
    SmartPtr<demo::Circle> in(circle("c", 5));
    RecordingMessage message;
    write(message, *in);
    // The order of the tokens is the order of the members, name before radius, and reading depends
    // on it.
    EXPECT_EQ(message.ops(), "complex string int /complex");
    EXPECT_EQ(message.tokens[0].text, "Circle");
    const demo::Circle back = read<demo::Circle>(message);
    EXPECT_EQ(back.mName, "c");
    EXPECT_EQ(back.mRadius, 5);
    EXPECT_EQ(roundTrip(demo::Identity{"id-1"}).mId, "id-1");
}

TEST(ObjectValues, NullPointersTravelAsTheNullReference)
{
    RecordingMessage message;
    write(message, SmartPtr<demo::Circle>());
    write(message, static_cast<demo::Identity*>(nullptr));
    // The cast gives the null its pointer type; a bare nullptr would be deduced as nullptr_t and
    // pick another serializer.
    write(message, static_cast<std::vector<int>*>(nullptr));
    EXPECT_EQ(message.ops(), "reference /reference reference /reference reference /reference");
    EXPECT_EQ(message.tokens[0].text, "Circle");
    EXPECT_EQ(message.tokens[0].name, "NULL");
    // Each reference takes two tokens, an opening and a closing one, so index 2 is the opening of
    // the second reference.
    EXPECT_EQ(message.tokens[2].text, "anonymous");

    // Starts out holding an object, so the check shows that reading a null resets the pointer
    // instead of leaving the old object.
    SmartPtr<demo::Circle> circlePtr(circle("stale", 1));
    RpcProperty<SmartPtr<demo::Circle>>::deserialize(&circlePtr, message);
    EXPECT_FALSE(circlePtr);
    EXPECT_EQ(read<demo::Identity*>(message), nullptr);
    EXPECT_EQ(read<std::vector<int>*>(message), nullptr);
}

TEST(ObjectValues, PointersWithoutRepositoryMakeThePointee)
{
    RecordingMessage message;
    SmartPtr<demo::Circle> in(circle("round", 7));
    write(message, in);
    // A value after the object shows that reading the pointee ended at the right token.
    write(message, std::make_pair(1, 2));
    const SmartPtr<demo::Circle> back = read<SmartPtr<demo::Circle>>(message);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mRadius, 7);
    // A count of 1 means that no extra reference taken while reading was left behind, which would
    // keep the object alive for good.
    EXPECT_EQ(back->refCount(), 1) << "the counted pointer holds the new object";
    EXPECT_EQ((read<std::pair<int, int>>(message)), std::make_pair(1, 2));

    RecordingMessage plain;
    write(plain, std::vector<int>{1, 2});
    // Reading into a raw pointer creates the vector, and the caller has to delete it.
    std::vector<int>* list = nullptr;
    RpcProperty<std::vector<int>*>::deserialize(&list, plain);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, (std::vector<int>{1, 2}));
    delete list;
}

// The message has the repository attached and serves for both writing and reading, so a test can
// read at once what it wrote.
class Pointers : public ::testing::Test {
protected:
    void SetUp() override
    {
        repository->SetType(demo::Circle::getStaticTypeInfo());
        repository->SetType(demo::Square::getStaticTypeInfo());
        repository->SetType(demo::Hammer::getStaticTypeInfo());
        message.AssignTypeRepository(repository);
    }
    SmartPtr<sl::TypeRepository> repository{new sl::TypeRepository()};
    RecordingMessage message;
    demo::FakeRemoteObjects remote;
};

TEST_F(Pointers, TheRepositoryMakesTheClassNamedInTheMessage)
{
    SmartPtr<demo::Shape> in(circle("derived", 3));
    write(message, in);
    const SmartPtr<demo::Shape> back = read<SmartPtr<demo::Shape>>(message);
    // The pointer is declared as Shape on both sides, so only the name in the message can have led
    // to a Circle.
    const auto* typed = dynamic_cast<const demo::Circle*>(back.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->mRadius, 3);
}

// The repository knows Square, but a Square cannot be held by a pointer to Circle. The declared
// class is made instead and reads the tokens, and the last check shows that none are left over.
TEST_F(Pointers, AClassThatIsNotThePointeesIsNeverCreated)
{
    auto* square = new demo::Square();
    square->mSide = 9;
    write(message, SmartPtr<demo::Shape>(square));
    const SmartPtr<demo::Circle> back = read<SmartPtr<demo::Circle>>(message);
    ASSERT_TRUE(back);
    const demo::Circle& circle = *back;
    EXPECT_EQ(typeid(circle), typeid(demo::Circle));
    EXPECT_EQ(message.readAt, message.tokens.size());
}

TEST_F(Pointers, AbstractPointeesNeedTheRepository)
{
    auto* hammer = new demo::Hammer();
    hammer->mWeight = 4;
    write(message, SmartPtr<demo::Tool>(hammer));
    // Shows in the second pass that skipping the tool moves past its whole value.
    write(message, 42);
    const SmartPtr<demo::Tool> made = read<SmartPtr<demo::Tool>>(message);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->use(), 4);

    // without a repository nothing can be made: null, and the value is passed over
    message.readAt = 0;
    message.AssignTypeRepository(nullptr);
    EXPECT_FALSE(read<SmartPtr<demo::Tool>>(message));
    EXPECT_EQ(read<int>(message), 42);
}

TEST_F(Pointers, ReferencesNameLiveObjectsOfTheRemoteLayerOnly)
{
    demo::Remote live;
    // Registered under a name below, so the null it gives comes from its class and not from a
    // missing entry.
    demo::Circle notRemote;
    remote.mObjects["peer/remote"] = &live;
    remote.mObjects["peer/circle"] = &notRemote;
    {
        // The temporary opens the reference and closes it at the end of the statement.
        sl::Message::WriteReference(message, "Remote", "peer/remote");
    }
    {
        sl::Message::WriteReference(message, "Remote", "peer/unknown");
    }
    {
        sl::Message::WriteReference(message, "Circle", "peer/circle");
    }
    // The reads follow the writes: a known name gives the live object itself, an unknown one gives
    // null.
    EXPECT_EQ(read<demo::Remote*>(message), &live);
    EXPECT_EQ(read<demo::Remote*>(message), nullptr);
    EXPECT_EQ(read<demo::Circle*>(message), nullptr) << "only remotable classes are found by name";
    // References that come to nothing must still be consumed in full.
    EXPECT_EQ(message.readAt, message.tokens.size());
}

// Reading gives back a shared instance in place of the new object, which then goes.
class Canonical : public sl::IProperty {
    SL_REFLECTED_CLASS(Canonical, "demo::Canonical")
public:
    static void describe(sl::ClassDescription<Canonical>& c) { c.base<sl::IProperty>(); }
    // The returned pointer, not the object the call was made on, tells the caller where the value
    // now lives.
    sl::ISerializable* deserialize(sl::Message& message) override
    {
        // Still reads the base part, so the tokens of this object are consumed although its
        // content is not used.
        IProperty::deserialize(message);
        return &shared();
    }
    static Canonical& shared()
    {
        // Created on first use and kept until the program ends. It does not come from new, so the
        // pointer handed out must not be deleted.
        static Canonical instance;
        return instance;
    }
};

TEST(ObjectValues, APointerTakesTheObjectThatHoldsTheValue)
{
    RecordingMessage message;
    Canonical value;
    // Passes the address, so the pointer serializer is chosen; the object stays on the stack and
    // is not handed over.
    write(message, &value);
    // Comparing addresses shows that the pointer takes the result of deserialize() and not the
    // object made for reading.
    EXPECT_EQ(read<Canonical*>(message), &Canonical::shared());
}

} // namespace
