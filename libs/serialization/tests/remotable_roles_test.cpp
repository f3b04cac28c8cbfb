// Role names of remotable classes and methods, the XML names they share, and the class record
// of the remotable object itself.
#include "ClassVersion.h"
#include "presentation/IExternizable.h"
#include "presentation/RpcCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace demo {

// The name ends in two role suffixes, so that the XML name shows whether both are removed.
class BarServerProxy : public sl::IExternizable {
    SL_REFLECTED_CLASS(BarServerProxy, "demo::BarServerProxy")
public:
    static void describe(sl::ClassDescription<BarServerProxy>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_PROXY);
    }
};

// Built only by the race below, so that its record does not exist before.
class RaceClient : public sl::IExternizable {
    SL_REFLECTED_CLASS(RaceClient, "demo::RaceClient")
public:
    static void describe(sl::ClassDescription<RaceClient>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_CLIENT);
        c.method<&RaceClient::OnTickEvent>("OnTickEvent", sl::AddressLabel::EVENT);
    }
    // Never needs to run. It gives the record one method, whose count reveals whether the record
    // was filled more than once.
    void OnTickEvent(int) {}
};

} // namespace demo

TEST(RemotableRoles, ClassSuffixes)
{
    struct Case {
        const char* type;
        const char* base;
        const char* appendix;
        int role;
    };
    // One suffix is cut per call, so "ServerProxy" keeps "Server" as its base. "MI" is shorter
    // than the suffix "RMI" and must not be read beyond its start.
    for (const Case& c : {Case{"WindowNodeRMI", "WindowNode", "RMI", sl::IS_INTERFACE},
                          Case{"WindowServer", "Window", "Server", sl::IS_SERVER},
                          Case{"WindowProxy", "Window", "Proxy", sl::IS_PROXY},
                          Case{"WindowClient", "Window", "Client", sl::IS_CLIENT},
                          Case{"WindowData", "Window", "Data", 64},
                          Case{"ServerProxy", "Server", "Proxy", sl::IS_PROXY},
                          Case{"Window", "Window", "", sl::IS_UNKNOWN},
                          Case{"MI", "MI", "", sl::IS_UNKNOWN},
                          Case{"", "", "", sl::IS_UNKNOWN}}) {
        // Filled beforehand to show that both outputs are overwritten even when no suffix is
        // found.
        std::string base = "old", appendix = "old";
        EXPECT_EQ(sl::IExternizable::splitObjectType(base, appendix, c.type), c.role) << c.type;
        EXPECT_EQ(base, c.base) << c.type;
        EXPECT_EQ(appendix, c.appendix) << c.type;
    }
}

TEST(RemotableRoles, MethodAffixes)
{
    struct Case {
        const char* method;
        const char* prefix;
        const char* name;
        const char* appendix;
        int role;
    };
    // Events and responses count only with "On" or "on" in front, so "PaintEvent" and
    // "closeResponse" give 8 and clear all three outputs. A request needs no prefix; without one
    // the prefix argument is left as it was, which is why it starts as "untouched".
    for (const Case& c : {Case{"OnPaintEvent", "On", "Paint", "Event", 1},
                          Case{"onPaintEvent", "on", "Paint", "Event", 1},
                          Case{"renameRequest", "untouched", "rename", "Request", 2},
                          Case{"OnSubscribeResponse", "On", "Subscribe", "Response", 4},
                          Case{"OnSubscribeRequest", "On", "Subscribe", "Request", 2},
                          Case{"PaintEvent", "", "", "", 8},
                          Case{"closeResponse", "", "", "", 8},
                          Case{"Ping", "", "", "", 8}}) {
        std::string prefix = "untouched", name = "x", appendix = "x";
        EXPECT_EQ(sl::IExternizable::splitFooType(prefix, name, appendix, c.method), c.role) << c.method;
        EXPECT_EQ(prefix, c.prefix) << c.method;
        EXPECT_EQ(name, c.name) << c.method;
        EXPECT_EQ(appendix, c.appendix) << c.method;
    }
}

TEST(RemotableRoles, RoleVariantsShareTheXmlNameWithoutTheirSuffixes)
{
    // Here the cutting repeats until no role is left: "BarServerProxy" becomes "BarServer" and
    // then "Bar". The C++ name keeps its namespace and suffixes.
    EXPECT_EQ(demo::BarServerProxy::getStaticTypeInfo()->GetXmlName(), "Bar");
    EXPECT_EQ(demo::BarServerProxy::getStaticTypeInfo()->GetCppName(), "demo::BarServerProxy");

    // A record without behaviour trait keeps the name it started with.
    sl::TypeInfo plain("demo::PlainProxy", sl::TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
    // The suffix is cut only once the behaviour trait is set. The first call therefore changes
    // nothing, and the same call after the trait is set turns "PlainProxy" into "Plain".
    sl::IExternizable::onFinishReflectionSetup(&plain);
    EXPECT_EQ(plain.GetXmlName(), "PlainProxy");
    plain.SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_PROXY);
    sl::IExternizable::onFinishReflectionSetup(&plain);
    EXPECT_EQ(plain.GetXmlName(), "Plain");
}

TEST(RemotableRoles, TheRemotableObjectsRecord)
{
    const sl::TypeInfo* record = sl::IExternizable::getStaticTypeInfo();
    EXPECT_EQ(record->GetCppName(), "sl::IExternizable");
    EXPECT_EQ(record->GetXmlName(), "IExternizable");
    EXPECT_EQ(record->GetBaseClass(), nullptr);
    EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), uint64_t{sl::IS_SYSTEM});
    EXPECT_EQ(record->GetAnnotation(sl::TypeInfo::cDeclarationPath),
              "libs/serialization/src/presentation/IExternizableDecl");
    EXPECT_EQ(record->GetAnnotation(sl::TypeInfo::cDeclarationLine), "276");
    ASSERT_NE(record->GetClassVersion(), nullptr);
    EXPECT_NE(record->GetFactory(), nullptr);

    struct Expected {
        const char* name;
        int role;
        const char* argument;
    };
    // The methods are compared by position, so their order in the record counts. Copy has role 4
    // although its name has no affix and would give 8 in splitFooType.
    const std::vector<Expected> expected = {{"Copy", 4, "IExternizable"},
                                            {"SubscribeRequest", 2, "xs:boolean"},
                                            {"UpdateSubscribeStateRequest", 2, "xs:boolean"},
                                            {"OnSubscribeResponse", 4, "xs:int"},
                                            {"UnsubscribeRequest", 2, "xs:int"},
                                            {"OnUnsubscribeEvent", 1, "xs:int"}};
    const auto& methods = record->GetMethods();
    // Must stop the test on a mismatch, because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(methods.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(methods[i]->GetName(), expected[i].name);
        EXPECT_EQ(methods[i]->GetRole(), expected[i].role) << expected[i].name;
        EXPECT_EQ(methods[i]->GetTransportProperties()->level(), 0) << expected[i].name;
        ASSERT_EQ(methods[i]->GetSignature()->GetArgumentTypes().size(), 1u);
        EXPECT_EQ(methods[i]->GetSignature()->GetArgumentTypes()[0]->GetXmlName(), expected[i].argument);
        EXPECT_NE(dynamic_cast<const sl::RpcCallBase*>(methods[i]), nullptr) << "runs the method";
    }
    // Copy comes first in the record and is run by a call class of its own.
    EXPECT_NE(dynamic_cast<const sl::CopyRpcCall*>(methods[0]), nullptr);

    ASSERT_EQ(record->GetProperties().size(), 1u);
    EXPECT_EQ(record->GetProperties()[0]->GetName(), "mInstanceName");
    EXPECT_EQ(record->GetProperties()[0]->GetType()->GetXmlName(), "xs:string");
}

TEST(RemotableRoles, RacingThreadsBuildOneRecord)
{
    constexpr int cThreads = 8;
    std::atomic<int> ready{0};
    std::vector<const sl::TypeInfo*> seen(cThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < cThreads; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            // Waits until all eight threads have started, so that their first requests for the
            // record overlap. Without this the first thread could finish the record before the
            // others ask.
            while (ready.load() < cThreads) {
            }
            // Each thread writes its own element of a vector that was sized beforehand, so no lock
            // is needed. The results are read only after every thread has been joined.
            seen[i] = demo::RaceClient::getStaticTypeInfo();
        });
    for (std::thread& thread : threads)
        thread.join();
    const std::set<const sl::TypeInfo*> distinct(seen.begin(), seen.end());
    // One address in the set means that all threads got the same record. The checks below show
    // that it was also filled just once and linked to its base.
    ASSERT_EQ(distinct.size(), 1u);
    const sl::TypeInfo* record = *distinct.begin();
    EXPECT_EQ(record->GetMethods().size(), 1u);
    EXPECT_EQ(record->GetXmlName(), "Race");
    EXPECT_EQ(record->GetBaseClass(), sl::IExternizable::getStaticTypeInfo());
    EXPECT_EQ(sl::IExternizable::getStaticTypeInfo()->GetDerivedClasses().count(record), 1u);
}
