#include "presentation/ClassRecord.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/IProperty.h"
#include "support/ExitWhileCalling.h"
#include "support/ReflectionRecordingMessage.h"
#include "support/ReflectionTestClasses.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

using sl::TypeInfo;

namespace {

// ---------------------------------------------------------------------------------------
// Names

struct NameCase {
    const char* qualified;
    const char* scope;
    const char* typeName;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.qualified;
}

class ClassNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ClassNames, SplitScopeAndJoinTemplateArguments)
{
    const TypeInfo record(GetParam().qualified, TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
    EXPECT_EQ(record.GetScope(), GetParam().scope);
    EXPECT_EQ(record.GetTypeName(), GetParam().typeName);
    EXPECT_EQ(record.GetXmlName(), GetParam().typeName);
}

INSTANTIATE_TEST_SUITE_P(
    TypeRecords, ClassNames,
    ::testing::Values(NameCase{"sl::IProperty", "sl", "IProperty"}, NameCase{"Plain", "", "Plain"},
                      NameCase{"A<B<C> >", "", "A_B_C_"},
                      NameCase{"service::WindowNodeProxy<service::WindowTypeStore4Proxy>", "service",
                               "WindowNodeProxy_service__WindowTypeStore4Proxy"},
                      NameCase{"a::b::C<x::Y, z::W>", "a::b", "C_x__Y,_z__W"}, NameCase{"Open<", "", "Open_"}));

struct CppNameCase {
    uint32_t traits;
    const char* cppName;
};

TEST(TypeRecords, NativeNameCarriesConstAndStatic)
{
    const CppNameCase cases[] = {{0, "std::string"},
                                 {TypeInfo::IS_CONST, "const std::string"},
                                 {TypeInfo::IS_STATIC, "static std::string"},
                                 {TypeInfo::IS_CONST | TypeInfo::IS_STATIC, "static const std::string"}};
    for (const CppNameCase& c : cases) {
        const TypeInfo record("std", "string", "xs:string", c.traits, {}, nullptr, nullptr);
        EXPECT_EQ(record.GetCppName(), c.cppName);
    }
    const TypeInfo scalar("", "signed int", "xs:int", TypeInfo::IS_INTRINSINC, {}, nullptr, nullptr);
    EXPECT_EQ(scalar.GetCppName(), "signed int");
}

TEST(TypeRecords, TraitsAnnotationsAndBaseChain)
{
    TypeInfo base("demo::Base", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
    TypeInfo derived("demo::Derived", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
    TypeInfo::LinkParentAndDerived(&base, 8, &derived);
    EXPECT_EQ(derived.GetBaseClass(), &base);
    EXPECT_EQ(derived.GetBaseOffset(), 8u);
    EXPECT_EQ(base.GetDerivedClasses().count(&derived), 1u);
    EXPECT_TRUE(derived.isBaseOf("Base"));
    EXPECT_TRUE(derived.hasBaseClass("Derived"));
    EXPECT_FALSE(derived.hasBaseClass("base"));

    EXPECT_EQ(derived.GetCustomTrait("T"), TypeInfo::cNoCustomTrait);
    base.SetCustomTrait("T", 32);
    EXPECT_EQ(derived.GetCustomTrait("T"), 32u);
    derived.SetCustomTrait("T", 8);
    EXPECT_EQ(derived.GetCustomTrait("T"), 8u);

    const sl::PropertyInfo* text = derived.AddEnumProperty("value", "NAME");
    EXPECT_EQ(text->GetType()->GetTraits(), 769u);
    EXPECT_EQ(text->GetType()->GetCppName(), "static const std::string");
    EXPECT_EQ(*reinterpret_cast<const std::string*>(static_cast<uintptr_t>(text->GetOffset())), "value");
    EXPECT_EQ(derived.GetProperty("NAME"), text);

    EXPECT_EQ(derived.GetAnnotation("Doc"), "");
    derived.Annotations()[TypeInfo::cOverwriteXmlTypeName] = "Other";
    TypeInfo::onFinishReflectionSetup(&derived);
    EXPECT_EQ(derived.GetXmlName(), "Other");
    EXPECT_EQ(derived.GetTypeName(), "Derived");
}

TEST(TypeRecords, TraitNamesPrintAndParse)
{
    std::ostringstream out;
    out << TypeInfo::IS_ENUM << ' ' << static_cast<TypeInfo::TypeTraitsConstants>(4);
    EXPECT_EQ(out.str(), "IS_ENUM unknown TypeInfo_TypeTraitsConstants id (4)");

    auto trait = TypeInfo::IS_UNKNOWN;
    std::istringstream good("IS_SORTED_ARRAY");
    good >> trait;
    EXPECT_EQ(trait, TypeInfo::IS_SORTED_ARRAY);
    std::istringstream bad("IS_NOTHING");
    bad >> trait;
    EXPECT_TRUE(bad.fail());
    EXPECT_EQ(trait, TypeInfo::IS_SORTED_ARRAY);
}

// ---------------------------------------------------------------------------------------
// Methods

const unsigned char kAddressA[16] = {1, 2, 3};
const unsigned char kAddressB[16] = {4, 5, 6};

class Methods : public ::testing::Test {
protected:
    const sl::MethodInfo* add(const char* name, const unsigned char* address)
    {
        auto* method = new sl::MethodInfo(name, sl::RoleRequest, nullptr, address, 16, 0);
        sl::gAllocatedMethods().insert(method);
        record.AddMethod(method);
        return method;
    }
    TypeInfo record{"demo::Methods", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr};
};

TEST_F(Methods, NamesAreFoundUpTheBaseChainAndCutAfterTheLastColon)
{
    TypeInfo base("demo::Base", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
    TypeInfo::LinkParentAndDerived(&base, 0, &record);
    auto* inherited = new sl::MethodInfo("demo::Base::ping", sl::RoleEvent, nullptr, kAddressB, 3, 0);
    sl::gAllocatedMethods().insert(inherited);
    base.AddMethod(inherited);

    EXPECT_EQ(inherited->GetName(), "ping");
    EXPECT_EQ(record.GetMethod("ping"), inherited);
    EXPECT_TRUE(record.HasMethod("ping"));
    EXPECT_FALSE(record.HasMethod("pong"));
    EXPECT_EQ(record.GetMethod("pong"), nullptr);
    // three bytes given, the rest zero: only the zero-padded key matches
    EXPECT_EQ(record.GetMethodNameHelper(kAddressB, 3), "ping");
    EXPECT_EQ(record.GetMethodNameHelper(kAddressB, 16), "ping");
    const unsigned char longer[16] = {4, 5, 6, 7};
    EXPECT_EQ(record.GetMethodNameHelper(longer, 16), "");
    EXPECT_EQ(record.GetMethodNameHelper_w_Message(longer, 16), "");
}

TEST_F(Methods, SameNameTwiceKeepsTheSecondAndDropsTheOldAddress)
{
    add("f", kAddressA);
    const sl::MethodInfo* second = add("f", kAddressB);
    EXPECT_EQ(record.GetMethod("f"), second);
    EXPECT_EQ(record.GetMethods().size(), 2u);
    EXPECT_EQ(record.GetMethodNameHelper(kAddressB, 16), "f");
    EXPECT_EQ(record.GetMethodNameHelper(kAddressA, 16), "");
}

TEST_F(Methods, OneAddressUnderTwoNamesAnswersNoName)
{
    // as when the compiler folds two methods with identical bodies
    const sl::MethodInfo* first = add("f", kAddressA);
    const sl::MethodInfo* second = add("g", kAddressA);
    EXPECT_EQ(record.GetMethods().size(), 2u);
    EXPECT_EQ(record.GetMethod("f"), first);
    EXPECT_EQ(record.GetMethod("g"), second);
    EXPECT_EQ(record.GetMethodNameHelper(kAddressA, 16), "");
}

TEST_F(Methods, PrintWithSignature)
{
    const TypeInfo* types[] = {sl::RpcProperty<void>::getStaticTypeInfo()};
    static sl::SignatureInfo* slot = nullptr;
    const sl::SignatureInfo* empty = sl::MethodInfo::GetSignature(&slot, types, 1, false);
    EXPECT_EQ(sl::MethodInfo::GetSignature(&slot, types, 1, true), empty) << "built once per slot";
    sl::MethodInfo f("f", sl::RoleEvent, empty, kAddressA, 16, 0);
    std::ostringstream text;
    text << f;
    EXPECT_EQ(text.str(), "void f( );");
}

// ---------------------------------------------------------------------------------------
// Class records

class Station : public sl::IProperty {
    SL_REFLECTED_CLASS(Station, "demo::StationClient")
public:
    static void describe(sl::ClassDescription<Station>& c)
    {
        c.base<sl::IProperty>();
        c.behaviour(sl::IS_CLIENT);
        c.xmlName("Station");
        c.method<&Station::call>("call", sl::RoleRequest, 3);
        c.method<&Station::echo>("echo", sl::RoleResponse);
        c.method<&Station::make>("make", sl::RoleBroadcast);
        c.property("mLevel", &Station::mLevel);
    }
    // identical bodies: the compiler may give both one address
    void call(int, const std::string&) { ++mLevel; }
    void echo(int, const std::string&) { ++mLevel; }
    static int make() { return 1; }
    int mLevel = 0;
};

template <class T> class Holder : public sl::IProperty {
    SL_REFLECTED_CLASS(Holder, "demo::Holder<" + T::getStaticTypeInfo()->GetCppName() + ">")
public:
    static void describe(sl::ClassDescription<Holder>& c) { c.template base<sl::IProperty>(); }
};

TEST(ClassRecords, SetUpFromTheDescription)
{
    const TypeInfo* record = Station::getStaticTypeInfo();
    EXPECT_EQ(record, Station::getStaticTypeInfo());
    EXPECT_EQ(record->GetScope(), "demo");
    EXPECT_EQ(record->GetTypeName(), "StationClient");
    EXPECT_EQ(record->GetXmlName(), "Station");
    EXPECT_EQ(record->GetBaseClass(), sl::IProperty::getStaticTypeInfo());
    EXPECT_EQ(sl::IProperty::getStaticTypeInfo()->GetDerivedClasses().count(record), 1u);
    EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 96u);
    EXPECT_NE(record->GetFactory(), nullptr);
    EXPECT_NE(record->GetAnnotation(TypeInfo::cDeclarationPath).find("reflection_type_records_test.cpp"),
              std::string::npos);
    EXPECT_GT(std::stoi(record->GetAnnotation(TypeInfo::cDeclarationLine)), 0);
    ASSERT_NE(record->GetClassVersion(), nullptr);
    EXPECT_EQ(record->GetClassVersion()->version(), (sl::ClassVersion::Numbers{1, 29, 0, 0}));
    ASSERT_EQ(record->GetProperties().size(), 1u);
    EXPECT_EQ(record->GetProperties()[0]->GetType()->GetCppName(), "signed int");
}

TEST(ClassRecords, IPropertyRecord)
{
    const TypeInfo* record = sl::IProperty::getStaticTypeInfo();
    EXPECT_EQ(record->GetScope(), "sl");
    EXPECT_EQ(record->GetXmlName(), "IProperty");
    EXPECT_EQ(record->GetBaseClass(), nullptr);
    EXPECT_TRUE(record->GetProperties().empty());
    EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 64u);
    SmartPtr<sl::ISerializable> made(record->Create("", sl::IS_UNINITIALIZED, false, sl::LifeCycleCfg()));
    EXPECT_NE(dynamic_cast<sl::IProperty*>(made.get()), nullptr);
}

TEST(ClassRecords, AbstractClassHasNoFactory)
{
    EXPECT_EQ(demo::Tool::getStaticTypeInfo()->GetFactory(), nullptr);
    EXPECT_EQ(demo::Tool::getStaticTypeInfo()->Create("x", sl::IS_UNINITIALIZED, false, sl::LifeCycleCfg()), nullptr);
}

TEST(ClassRecords, TemplateClassNamesAreSpeltOut)
{
    const TypeInfo* record = Holder<demo::Circle>::getStaticTypeInfo();
    EXPECT_EQ(record->GetXmlName(), "Holder_demo__Circle");
    EXPECT_EQ(record->GetCppName(), "demo::Holder_demo__Circle");
    EXPECT_NE(record, Holder<demo::Shape>::getStaticTypeInfo());
}

TEST(ClassRecords, MethodsAreIdentifiedByTheMethodNotItsAddress)
{
    const sl::MethodInfo* call = sl::methodOf<Station, &Station::call>();
    const sl::MethodInfo* echo = sl::methodOf<Station, &Station::echo>();
    const sl::MethodInfo* make = sl::methodOf<Station, &Station::make>();
    ASSERT_TRUE(call && echo && make);
    EXPECT_EQ(call->GetName(), "call");
    EXPECT_EQ(echo->GetName(), "echo");
    EXPECT_EQ(call->GetRole(), sl::RoleRequest);
    EXPECT_EQ(call->GetTransportProperties()->level(), 3);
    EXPECT_EQ(call->GetSignature(), echo->GetSignature()) << "one signature per method type";
    EXPECT_TRUE(make->GetSignature()->IsStatic());

    std::ostringstream text;
    text << *call << '|' << *make;
    EXPECT_EQ(text.str(), "void call( signed int, std::string);|static signed int make( );");
}

TEST(ClassRecords, ArgumentsTravelInDeclarationOrder)
{
    const sl::SignatureInfo* signature = sl::methodOf<Station, &Station::call>()->GetSignature();
    int number = -7;
    std::string text = "seven";
    sl::ArgContainer out;
    out.mArgs[0] = &number;
    out.mArgs[1] = &text;
    out.mCount = 5; // more than the signature has: only its two are touched
    reflection_test::RecordingMessage message;
    signature->serializeArgs(message, out);
    EXPECT_EQ(message.ops(), "int string");

    int numberBack = 0;
    std::string textBack;
    sl::ArgContainer in;
    in.mArgs[0] = &numberBack;
    in.mArgs[1] = &textBack;
    in.mCount = 2;
    signature->DeserializeArgs(message, in);
    EXPECT_EQ(numberBack, -7);
    EXPECT_EQ(textBack, "seven");
}

TEST(ClassRecords, DiagnosticText)
{
    std::ostringstream text;
    text << *Station::getStaticTypeInfo();
    const std::string s = text.str();
    EXPECT_EQ(s.rfind("struct demo::StationClient: sl::IProperty {\n    /* class version info:\n", 0), 0u) << s;
    EXPECT_NE(s.find("\n    void call( signed int, std::string);\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\n    signed int mLevel;\n};"), std::string::npos) << s;
}

TEST(ClassRecords, OneRecordPerTypeWhenThreadsRace)
{
    using Nested = std::vector<std::map<int, std::string>>;
    std::vector<const TypeInfo*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = sl::RpcProperty<Nested>::getStaticTypeInfo(); });
    for (std::thread& t : threads)
        t.join();
    for (const TypeInfo* record : seen)
        EXPECT_EQ(record, seen[0]);
    EXPECT_EQ(seen[0]->GetXmlName(), "sl:array[sl:dict[xs:int,xs:string]]");
}

class Raced : public sl::IProperty {
    SL_REFLECTED_CLASS(Raced, "demo::Raced")
public:
    static void describe(sl::ClassDescription<Raced>& c)
    {
        c.base<sl::IProperty>();
        c.property("mMembers", &Raced::mMembers);
    }
    std::map<std::string, std::vector<demo::Circle*>> mMembers;
};

TEST(ClassRecords, OneClassRecordWhenThreadsRace)
{
    // Each thread reads the record's members as soon as it has it: a record handed out while
    // another thread still sets it up would show fewer.
    std::vector<const TypeInfo*> seen(8);
    std::vector<size_t> membersSeen(seen.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, &membersSeen, i] {
            seen[i] = Raced().getTypeInfo();
            membersSeen[i] = seen[i]->GetProperties().size();
        });
    for (std::thread& t : threads)
        t.join();
    for (const TypeInfo* record : seen)
        EXPECT_EQ(record, seen[0]);
    for (size_t members : membersSeen)
        EXPECT_EQ(members, 1u);
    ASSERT_EQ(seen[0]->GetProperties().size(), 1u) << "described once";
    EXPECT_EQ(seen[0]->GetProperties()[0]->GetType()->GetXmlName(), "sl:dict[xs:string,sl:array[Circle]]");
}

// A new object takes the type-creation lock for reading when it first asks for its record, also
// on a thread that outlives main (the timer's, a network thread's) while exit destroys the
// statics: the process ends as it should instead of aborting on the destroyed lock.
TEST(ClassRecords, ARecordAskedForDuringExitLetsTheProcessEnd)
{
    EXPECT_TRUE(test_support::exitsWhileCalling([] { demo::Circle().getTypeInfo(); }));
}

} // namespace
