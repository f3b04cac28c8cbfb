// The start model and the choice of the start template: which template a start mode gets, the
// argument list and its default, the one-time initialisation, and the base phases' deferred
// reports.
#include "startup/Controller/StartupModel.h"
#include "startup/Controller/StartupStrategies.h"
#include "startup/Controller/StartupTemplateBase.h"
#include "startup/Templates/AsClient.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "startup/Templates/AsServiceRestarter.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

using application::controller::AsClient;
using application::controller::AsRemoteHostConfigurator;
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
    const auto kindOf = [](int mode) -> std::string {
        SmartPtr<IStartupTemplate> made =
            application::controller::createStartupTemplate(static_cast<quvenal::MelkoStartMode>(mode));
        if (dynamic_cast<AsClient*>(made.get()))
            return "client";
        if (dynamic_cast<AsRemoteHostConfigurator*>(made.get()))
            return "configurator";
        if (dynamic_cast<AsServiceRestarter*>(made.get()))
            return "restarter";
        return "other";
    };
    const std::vector<std::pair<int, std::string>> rows = {
        {quvenal::AsClient, "client"},
        {quvenal::AsServiceRestarter, "restarter"},
        {quvenal::AsRemoteHostConfigurator, "configurator"},
        {quvenal::AsClient | quvenal::AsServiceRestarter, "client"}, // the client comes first
        {quvenal::AsRemoteHostConfigurator | quvenal::AsServiceRestarter, "configurator"}, // before the restarter
        {0, "client"},
        {0x10000, "client"}, // a mode no template claims
    };
    for (const auto& [mode, kind] : rows)
        EXPECT_EQ(kindOf(mode), kind) << std::hex << mode;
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
