// The start model and the choice of the start template: which template a start mode gets, the
// argument list and its default, the one-time initialisation, and the base phases' deferred
// reports.
#include "startup/Controller/StartupModel.h"
#include "startup/Controller/StartupStrategies.h"
#include "startup/Controller/StartupTemplateBase.h"
#include "startup/Templates/AsClient.h"
#include "startup/Templates/AsServiceRestarter.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

using application::controller::AsClient;
using application::controller::AsServiceRestarter;
using application::controller::IStartupTemplate;
using application::controller::StartupModel;
using application::controller::StartupTemplateBase;

namespace {

SmartPtr<StartupModel> modelOf(const std::vector<std::string>& arguments,
                               quvenal::MelkoStartMode mode = melko::MelkoStartModeConfig::cStartModeFromCommandLine)
{
    return SmartPtr<StartupModel>(new StartupModel(arguments, &application::controller::createStartupTemplate, mode));
}

TEST(StartupStrategiesTest, TheFirstTemplateWhoseBitsMeetTheModeIsMade)
{
    struct Row {
        int mode;
        bool client;
    };
    const std::vector<Row> rows = {
        {quvenal::AsClient, true},
        {quvenal::AsServiceRestarter, false},
        {quvenal::AsClient | quvenal::AsServiceRestarter, true}, // the client comes first
        {0, true},
        {0x10000, true}, // a mode no template claims
    };
    for (const Row& row : rows) {
        SmartPtr<IStartupTemplate> made =
            application::controller::createStartupTemplate(static_cast<quvenal::MelkoStartMode>(row.mode));
        EXPECT_EQ(dynamic_cast<AsClient*>(made.get()) != nullptr, row.client) << std::hex << row.mode;
        EXPECT_EQ(dynamic_cast<AsServiceRestarter*>(made.get()) != nullptr, !row.client) << std::hex << row.mode;
    }
}

TEST(StartupModelTest, TheStartModeOptionPicksTheTemplate)
{
    auto model = modelOf({"--StartMode", "AsServiceRestarter"});
    EXPECT_TRUE(dynamic_cast<AsServiceRestarter*>(model->startupTemplate().get()));
    EXPECT_TRUE(model->runAs(quvenal::AsServiceRestarter));
    EXPECT_FALSE(model->runAs(0));
    EXPECT_TRUE(dynamic_cast<AsClient*>(modelOf({"--StartMode", "AsClient"})->startupTemplate().get()));
}

TEST(StartupModelTest, ArgumentsStayAListAndWithoutThemTheOptionFileBesideTheExecutableIsRead)
{
    EXPECT_EQ(StartupModel::getDefaultCommandLine({"--displayName", "Anna B"}, "/opt/x/client"),
              (std::vector<std::string>{"--displayName", "Anna B"}));
    for (const auto& none : {std::vector<std::string>{}, std::vector<std::string>{"", "  "}})
        EXPECT_EQ(StartupModel::getDefaultCommandLine(none, "/opt/my app/client"),
                  (std::vector<std::string>{"-I", "/opt/my app/CommandLine.txt"}));

    // An argument with blanks arrives whole.
    auto model = modelOf({"--displayName", "Anna B"});
    EXPECT_EQ(hx::getFirstOptionString(model->commandLine(), "displayName", ""), "Anna B");
}

TEST(StartupModelTest, InitialisesOnceAnnouncingConfigurationAndProductInformation)
{
    struct Counter : hx::delegate::CallBack {
        void onChange() { ++changes; }
        int changes = 0;
    } counter;
    auto model = modelOf({"--startPrivilege", "STARTED_BY_SERVICE_AS_INTERACTIVE"});
    model->changeSignal().connect(&counter, &Counter::onChange);
    model->lazyInit();
    model->lazyInit();
    EXPECT_EQ(counter.changes, 2);
    EXPECT_EQ(model->privilege(), quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE);
}

TEST(StartupModelTest, AnEmptyFactoryIsAnError)
{
    SmartPtr<StartupModel> model(new StartupModel({}, {}, quvenal::AsClient));
    EXPECT_THROW(model->lazyInit(), std::bad_function_call);
}

TEST(StartupTemplateBaseTest, PhasesReportTheirCodeOnTheNextTurnAndSkipAnEmptyCallback)
{
    test_support::Worker worker;
    std::vector<hx::ErrorID> reports;
    SmartPtr<StartupTemplateBase> base;
    worker.run([&] {
        base = SmartPtr<StartupTemplateBase>(new StartupTemplateBase);
        base->onAppInit(hx::hx_CouldNotStartService, [&](hx::ErrorID code) { reports.push_back(code); });
        EXPECT_TRUE(reports.empty()) << "reported inside the call";
        base->onAppRun(hx::hx_Quit, {});
    });
    worker.run([&] {
        EXPECT_EQ(reports, (std::vector<hx::ErrorID>{hx::hx_CouldNotStartService}));
        base.reset();
    });
}

} // namespace
