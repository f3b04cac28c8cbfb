#include "startup/Controller/StartupStrategies.h"

#include "startup/Templates/AsClient.h"
#include "startup/Templates/AsPsExec.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "startup/Templates/AsServiceRestarter.h"

namespace application::controller {

const StartupStrategies& startupStrategies()
{
    // The first template that shares a bit with the mode is taken, so the order decides
    // for a mode that holds the bits of several.
    static const StartupStrategies strategies{
        {&AsClient::implements, &AsClient::create},
        {&AsPsExec::implements, &AsPsExec::create},
        {&AsRemoteHostConfigurator::implements, &AsRemoteHostConfigurator::create},
        {&AsServiceRestarter::implements, &AsServiceRestarter::create},
    };
    return strategies;
}

namespace {

const StartupStrategy* strategyFor(quvenal::MelkoStartMode mode)
{
    for (const StartupStrategy& strategy : startupStrategies()) {
        if (strategy.first() & static_cast<unsigned int>(mode))
            return &strategy;
    }
    return nullptr;
}

} // namespace

SmartPtr<IStartupTemplate> createStartupTemplate(quvenal::MelkoStartMode mode)
{
    const StartupStrategy* strategy = strategyFor(mode);
    return strategy ? strategy->second() : AsClient::create();
}

bool showsUserInterface(quvenal::MelkoStartMode mode, quvenal::PrivilegeOfProcess privilege)
{
    const StartupStrategy* strategy = strategyFor(mode);
    if (strategy && strategy->first() != AsClient::implements())
        return false;
    return !AsClient::runsWithoutUi(privilege);
}

} // namespace application::controller
