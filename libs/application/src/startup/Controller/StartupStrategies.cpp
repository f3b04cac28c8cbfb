#include "startup/Controller/StartupStrategies.h"

#include "startup/Templates/AsClient.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "startup/Templates/AsServiceRestarter.h"

namespace application::controller {

const StartupStrategies& startupStrategies()
{
    static const StartupStrategies strategies{
        {&AsClient::implements, &AsClient::create},
        {&AsServiceRestarter::implements, &AsServiceRestarter::create},
        {&AsRemoteHostConfigurator::implements, &AsRemoteHostConfigurator::create},
    };
    return strategies;
}

SmartPtr<IStartupTemplate> createStartupTemplate(quvenal::MelkoStartMode mode)
{
    for (const StartupStrategy& strategy : startupStrategies()) {
        if (strategy.first() & static_cast<unsigned int>(mode))
            return strategy.second();
    }
    return AsClient::create();
}

} // namespace application::controller
