/*
 * Checks how a TypeRepository files type records under a name and behaviour bits, finds, replaces
 * and removes them, and creates objects from them. The tests on Fixture build their own records
 * with a factory that yields null, so they exercise the bookkeeping alone. The tests on Creation
 * register the static records of the demo classes instead and look at the objects that come out.
 * In between, the splitting of role suffixes is checked on its own, because Create relies on names
 * being cut that way.
 */
#include "log/FullLog.h"
#include "presentation/TypeRepository.h"
#include "support/ConsoleLog.h"
#include "support/ReflectionTestClasses.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <utility>

using sl::BehaviourTraitsConstants;
using sl::TypeInfo;
using sl::TypeRepository;

namespace {

BehaviourTraitsConstants bits(int32_t value)
{
    return static_cast<BehaviourTraitsConstants>(value);
}

sl::ISerializable* dummyFactory(const std::string&, BehaviourTraitsConstants, bool, unsigned, unsigned)
{
    return nullptr;
}

// A record with a factory and the given behaviour trait (none for -1).
class Fixture : public ::testing::Test {
protected:
    TypeInfo& record(const char* name, int64_t behaviour)
    {
        // The vector holds pointers, so a record keeps its address when a later call makes the
        // vector grow. The returned references and the pointers given to the repository depend on
        // that.
        auto& r = mRecords.emplace_back(std::make_unique<TypeInfo>(name, TypeInfo::IS_CLASS, nullptr, nullptr, nullptr));
        // Without a factory the repository would ignore the record, and the lookup tests would
        // find nothing for the wrong reason.
        r->SetFactory(&dummyFactory);
        if (behaviour >= 0)
            r->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, static_cast<unsigned long>(behaviour));
        return *r;
    }
    // Two request methods "make" and "build" at one address, freed with the process's methods.
    static std::pair<sl::MethodInfo*, sl::MethodInfo*> twoMethodsAt(const unsigned char (&address)[16])
    {
        // Both methods share one signature object. Signature and methods are entered in the
        // process-wide sets, so a test must not delete them itself.
        auto* signature = new sl::SignatureInfo(nullptr, {}, true);
        sl::gAllocatedSignatureInfos().insert(signature);
        auto* first = new sl::MethodInfo("make", sl::RoleRequest, signature, address, 16, 0);
        auto* second = new sl::MethodInfo("build", sl::RoleRequest, signature, address, 16, 0);
        sl::gAllocatedMethods().insert(first);
        sl::gAllocatedMethods().insert(second);
        return {first, second};
    }
    SmartPtr<TypeRepository> repository{new TypeRepository()};
    std::vector<std::unique_ptr<TypeInfo>> mRecords;
};

TEST_F(Fixture, RecordsWithoutFactoryAreNotRegistered)
{
    // Neither record has a factory. SetType skips such a record quietly, and the name stays
    // unknown.
    repository->SetType(sl::RpcProperty<int>::getStaticTypeInfo());
    repository->SetType(demo::Tool::getStaticTypeInfo());
    EXPECT_FALSE(repository->HasType("xs:int"));
    EXPECT_FALSE(repository->HasType("Tool"));
}

TEST_F(Fixture, LookupByBehaviourBits)
{
    const TypeInfo& window = record("Window", 40); // server and client
    repository->SetType(&window);
    // Each bit of the requested mask has to lead to the record. 40 is 32 + 8 and both bits are
    // filed; 24 is 16 + 8 and fails on 16. An explicit 0 finds nothing, unlike the call without a
    // behaviour below.
    struct Case {
        int32_t behaviour;
        bool found;
    } cases[] = {{8, true}, {32, true}, {40, true}, {16, false}, {0, false}, {8 | 16, false}};
    for (const Case& c : cases)
        EXPECT_EQ(repository->GetType("Window", bits(c.behaviour)) == &window, c.found) << c.behaviour;
    EXPECT_EQ(repository->GetType("Window"), &window);
    EXPECT_TRUE(repository->HasType("Window"));
    EXPECT_TRUE(repository->HasType("Window", bits(32)));
    EXPECT_FALSE(repository->HasType("Window", bits(16)));
}

TEST_F(Fixture, MaskAbove64RegistersUnderBehaviourZeroOnly)
{
    // 96 is 64 + 32, which lies above 64, so the record is not split into single bits. Only the
    // lookup without a behaviour reaches it, just as for a record that has no trait.
    const TypeInfo& data = record("Data96", 96);
    const TypeInfo& untraited = record("Loose", -1);
    repository->SetType(&data);
    repository->SetType(&untraited);
    EXPECT_EQ(repository->GetType("Data96"), &data);
    EXPECT_EQ(repository->GetType("Data96", bits(64)), nullptr);
    EXPECT_EQ(repository->GetType("Loose"), &untraited);
    EXPECT_EQ(repository->GetType("Loose", bits(1)), nullptr);

    const TypeInfo& masked = record("Masked", 96);
    // Passing 64 along files the record under that bit, although its own trait is still 96.
    repository->SetType(&masked, bits(64));
    EXPECT_EQ(repository->GetType("Masked", bits(64)), &masked);
}

TEST_F(Fixture, LaterRegistrationReplacesAndMixedBitsFindNothing)
{
    const TypeInfo& client = record("Pane", 32 | 8);
    const TypeInfo& server = record("Pane", 8);
    // The order matters. The first call files client under 32 and 8; the second takes over 8 and
    // the plain name but leaves 32. A request for 40 then meets two different records and gets
    // null.
    repository->SetType(&client);
    repository->SetType(&server);
    EXPECT_EQ(repository->GetType("Pane", bits(8)), &server);
    EXPECT_EQ(repository->GetType("Pane", bits(32)), &client);
    EXPECT_EQ(repository->GetType("Pane", bits(40)), nullptr);
    EXPECT_EQ(repository->GetType("Pane"), &server);
}

TEST_F(Fixture, ForeignNamesAreFoundOnlyByBehaviour)
{
    const TypeInfo& pane = record("Pane", 8);
    // The record is still called "Pane". A lookup without a behaviour accepts only a record that
    // bears the requested name itself, so "Frame" answers to bit 8 alone.
    repository->SetType("Frame", &pane);
    EXPECT_EQ(repository->GetType("Frame", bits(8)), &pane);
    EXPECT_EQ(repository->GetType("Frame"), nullptr);
    // "Frame" holds no entry of its own name "Pane": the next name's entry is no answer
    EXPECT_EQ(repository->GetType("Pane"), nullptr);
    EXPECT_FALSE(repository->HasType("Pane"));
}

TEST_F(Fixture, RemoveTypeTakesOnlyItsOwnEntries)
{
    const TypeInfo& a = record("Pane", 8);
    const TypeInfo& b = record("Pane", 32);
    repository->SetType(&a);
    repository->SetType(&b);
    // Both records share a name, so removal has to go by the record's identity. Removing by name
    // would take the entry of a as well.
    repository->RemoveType(&b);
    EXPECT_EQ(repository->GetType("Pane", bits(8)), &a);
    EXPECT_EQ(repository->GetType("Pane", bits(32)), nullptr);
    EXPECT_EQ(repository->GetType("Pane"), &a) << "(Pane, 0) held b and went with it; (Pane, 8) is next";
}

TEST_F(Fixture, StaticMethodsFirstRegistrationStays)
{
    const unsigned char address[16] = {9, 9};
    const auto [first, second] = twoMethodsAt(address);
    TypeInfo& base = record("Base", 8);
    TypeInfo& derived = record("Derived", 8);
    // The link must exist before SetType: only derived is registered, and the base's method is
    // reached through it.
    TypeInfo::LinkParentAndDerived(&base, 0, &derived);
    base.AddMethod(first);
    derived.AddMethod(second);

    repository->SetType(&derived);
    // The base's methods are entered first, so "make" holds the address and "build" does not
    // displace it. Asking with length 2 finds the same entry as asking with 16.
    EXPECT_EQ(repository->GetMethodNameHelper(address, 2), TypeRepository::StaticMethod("Base", first));
    // The entry at this address belongs to Base, so removing the methods of Derived leaves it
    // alone.
    repository->RemoveStaticMethods(&derived);
    EXPECT_EQ(repository->GetMethodNameHelper(address, 16).second, first) << "the base's entry stays";
    repository->RemoveStaticMethods(&base);
    EXPECT_EQ(repository->GetMethodNameHelper(address, 16).second, nullptr);
}

// A record's own error lines carry its address in their heads, between the thread and the " : "
// before the text, so that a log reader tells apart the records that wrote the same line.
TEST_F(Fixture, ARecordsErrorLinesNameItInTheirHeads)
{
    const unsigned char address[16] = {7, 7};
    const unsigned char unknown[16] = {8, 8};
    const auto [first, second] = twoMethodsAt(address);
    TypeInfo& tool = record("Tool", 8);
    std::ostringstream object;
    object << static_cast<const void*>(&tool);

    // Capturing has to begin before the methods are added, since the second AddMethod already
    // writes an error about the shared address.
    test_support::ConsoleLog log(hx::LogError);
    tool.AddMethod(first);
    tool.AddMethod(second);
    EXPECT_EQ(tool.GetMethodNameHelper_w_Message(unknown, 16), "");
    const std::string written = log.stop();
    // The head is a regular expression in which the line number, process and thread vary. The "0x"
    // is optional because platforms print pointers differently; the record's own address must
    // match exactly.
    const std::string head = R"(libs/serialization/src/presentation/CppTypeInfo\(\d+\): P-T: \$[0-9a-f]+-\$(0x)?[0-9a-f]+)"
                             R"(, this: \$)" + object.str() + " : ";
    for (const std::string text : {R"(func "build" has not a unique adress)", "could not identify requested method signature!"})
        EXPECT_TRUE(std::regex_search(written, std::regex(head + text))) << text << "\n" << written;
}

TEST(RoleSuffixes, SplitInOrder)
{
    struct Case {
        const char* name;
        const char* base;
        const char* suffix;
        int32_t bit;
    } cases[] = {{"WindowManagerClient", "WindowManager", "Client", 32}, {"ViewerRMI", "Viewer", "RMI", 4},
                 {"PaneServer", "Pane", "Server", 8}, {"PaneProxy", "Pane", "Proxy", 16},
                 {"ConfigData", "Config", "Data", 64}, {"Plain", "Plain", "", 1}};
    // Only the last suffix is cut, and a name without one comes back whole with an empty suffix
    // and bit 1.
    for (const Case& c : cases) {
        std::string base, suffix;
        EXPECT_EQ(sl::splitObjectType(base, suffix, c.name), c.bit) << c.name;
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(suffix, c.suffix);
    }
}

// ---------------------------------------------------------------------------------------
// Creation

class Creation : public ::testing::Test {
protected:
    void SetUp() override
    {
        repository->SetType(demo::Circle::getStaticTypeInfo());
        repository->SetType(demo::Square::getStaticTypeInfo());
        repository->SetType(demo::Remote::getStaticTypeInfo());
    }
    SmartPtr<TypeRepository> repository{new TypeRepository()};
    // Stands in for the source of the running object. Until a test sets mRunning,
    // ContextAwareCreate sees none.
    demo::FakeRemoteObjects remote;
};

TEST_F(Creation, CreateCutsTheRoleSuffix)
{
    // "Data" is cut off first and the rest is looked up: "CircleData" with 64 becomes ("Circle",
    // 64).
    SmartPtr<sl::ISerializable> circle(
        repository->Create("CircleData", bits(64), "c", false, sl::LifeCycleCfg()));
    EXPECT_NE(dynamic_cast<demo::Circle*>(circle.get()), nullptr);
    SmartPtr<sl::ISerializable> remoteObject(repository->Create("RemoteClient", bits(32), "", false, sl::LifeCycleCfg()));
    EXPECT_NE(dynamic_cast<demo::Remote*>(remoteObject.get()), nullptr);
    // Circle has no entry for bit 8, so no object is made.
    EXPECT_EQ(repository->Create("Circle", bits(8), "", false, sl::LifeCycleCfg()), nullptr);
}

TEST_F(Creation, ContextAwareCreateFollowsTheRunningObjectThenData)
{
    // no running object: data behaviour
    SmartPtr<sl::ISerializable> plain(repository->ContextAwareCreate("Circle"));
    EXPECT_NE(dynamic_cast<demo::Circle*>(plain.get()), nullptr);

    // a running client object finds the client class; a data class falls back to 64
    demo::Remote running;
    remote.mRunning = &running;
    // The running object is a client, so bit 32 is tried first and Remote is found there. Circle
    // has no such entry and is found at the second attempt with 64.
    SmartPtr<sl::ISerializable> client(repository->ContextAwareCreate("Remote"));
    EXPECT_NE(dynamic_cast<demo::Remote*>(client.get()), nullptr);
    SmartPtr<sl::ISerializable> fallback(repository->ContextAwareCreate("Circle"));
    EXPECT_NE(dynamic_cast<demo::Circle*>(fallback.get()), nullptr);
}

TEST_F(Creation, OnlyClassesOfTheExpectedTypeAreCreated)
{
    const TypeInfo* circle = demo::Circle::getStaticTypeInfo();
    // The class found must be the expected one or derive from it. Square is no Circle and gives
    // null, while Circle passes as a Shape.
    EXPECT_EQ(repository->ContextAwareCreate("Square", circle), nullptr);
    SmartPtr<sl::ISerializable> ok(repository->ContextAwareCreate("Circle", demo::Shape::getStaticTypeInfo()));
    EXPECT_NE(ok.get(), nullptr);
}

} // namespace
