// Property objects: members come from the class record, base members first, constant members
// and pointers to constant values stay out, static members are read at their own address.
#include "presentation/IProperty.h"
#include "presentation/SerializationContext.h"
#include "support/ReflectionRecordingMessage.h"
#include "support/ReflectionTestClasses.h"

#include <gtest/gtest.h>

#include <optional>

using reflection_test::RecordingMessage;

namespace {

enum Flags : int32_t { IS_DESKTOP = 1, IS_WINDOW = 2 };

class Settings : public demo::Shape {
    SL_REFLECTED_CLASS(Settings, "demo::Settings")
public:
    static void describe(sl::ClassDescription<Settings>& c)
    {
        c.base<demo::Shape>();
        c.property("mPort", &Settings::mPort);
        c.property("mLimit", &Settings::mLimit);
        c.property("mTemplate", &Settings::mTemplate);
        c.staticProperty("gShared", &Settings::gShared);
        c.property("mHost", &Settings::mHost);
        c.enumConstant<IS_DESKTOP>("IS_DESKTOP");
    }
    int mPort = 0;
    const int mLimit = 5;
    const demo::Circle* mTemplate = nullptr;
    static inline std::string gShared;
    std::string mHost;
};

class ClientSettings : public sl::IProperty {
    SL_REFLECTED_CLASS(ClientSettings, "demo::ClientSettings")
public:
    static void describe(sl::ClassDescription<ClientSettings>& c)
    {
        c.base<sl::IProperty>();
        c.behaviour(sl::IS_CLIENT);
    }
};

TEST(PropertyObjects, BaseMembersFirstConstantsLeftOut)
{
    Settings settings;
    settings.mName = "base";
    settings.mPort = 8080;
    settings.mHost = "host";
    demo::Circle shared;
    settings.mTemplate = &shared;
    Settings::gShared = "static";
    RecordingMessage message;
    settings.serialize(message);
    EXPECT_EQ(message.ops(), "complex string int string string /complex");
    EXPECT_EQ(message.tokens[0].text, "Settings");
    EXPECT_EQ(message.tokens[1].text, "base");
    EXPECT_EQ(message.tokens[3].text, "static");

    Settings::gShared = "changed";
    Settings back;
    EXPECT_EQ(back.deserialize(message), &back);
    EXPECT_EQ(back.mName, "base");
    EXPECT_EQ(back.mPort, 8080);
    EXPECT_EQ(back.mHost, "host");
    EXPECT_EQ(back.mTemplate, nullptr);
    EXPECT_EQ(Settings::gShared, "static") << "a static member is read at its own address";
}

TEST(PropertyObjects, RecordListsEveryMember)
{
    const sl::TypeInfo* record = Settings::getStaticTypeInfo();
    std::vector<std::string> described;
    for (const sl::PropertyInfo* p : record->GetProperties())
        described.push_back(p->GetType()->GetCppName() + " " + p->GetName());
    EXPECT_EQ(described, (std::vector<std::string>{"signed int mPort", "const signed int mLimit",
                                                   "const demo::Circle* mTemplate", "static std::string gShared",
                                                   "std::string mHost", "static const enum IS_DESKTOP"}));
    const sl::PropertyInfo* constant = record->GetProperty("IS_DESKTOP");
    EXPECT_EQ(constant->GetType()->GetTraits(), 2817u);
    EXPECT_EQ(*reinterpret_cast<const int*>(static_cast<uintptr_t>(constant->GetOffset())), IS_DESKTOP);
    EXPECT_EQ(record->GetProperty("gShared")->GetOffset(), reinterpret_cast<uintptr_t>(&Settings::gShared));
}

TEST(PropertyObjects, EveryPropertyClassCarriesTheDataRole)
{
    EXPECT_EQ(Settings::getStaticTypeInfo()->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 64u);
    EXPECT_EQ(ClientSettings::getStaticTypeInfo()->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 96u);
}

// The calling thread dispatches a package of the channel while the scope lasts.
struct DispatchedFrom {
    explicit DispatchedFrom(int32_t channel) { sl::SerializationContext::GetSerializationContext()->PushCallerChannel(channel); }
    ~DispatchedFrom() { sl::SerializationContext::GetSerializationContext()->PopCallerChannel(); }
};

TEST(PropertyObjects, CopiesTakeNothingOfTheBasePart)
{
    std::optional<DispatchedFrom> channel(7);
    Settings original;
    EXPECT_EQ(original.originChannel(), 7);
    EXPECT_EQ(original.getTypeInfo(), Settings::getStaticTypeInfo());
    EXPECT_NE(original.lifeCycleState() & sl::IProperty::cConstructedMark, 0u);

    channel.reset();
    channel.emplace(3);
    Settings copy(original);
    EXPECT_EQ(copy.originChannel(), 3);
    EXPECT_NE(copy.lifeCycleState() & sl::IProperty::cCopiedMark, 0u);
    EXPECT_EQ(copy.getTypeInfo(), Settings::getStaticTypeInfo());

    ClientSettings source;
    channel.reset();
    channel.emplace(4);
    ClientSettings assigned;
    assigned = source;
    EXPECT_EQ(assigned.originChannel(), 4);
}

TEST(PropertyObjects, WithoutDispatchTheOriginIsNoChannel)
{
    const Settings settings;
    EXPECT_EQ(settings.originChannel(), -2);
}

TEST(PropertyObjects, CreatedByTheirFactory)
{
    SmartPtr<sl::ISerializable> made(
        Settings::getStaticTypeInfo()->Create("any", sl::IS_UNINITIALIZED, false, sl::LifeCycleCfg{1, 2}));
    EXPECT_NE(dynamic_cast<Settings*>(made.get()), nullptr);
}

} // namespace
