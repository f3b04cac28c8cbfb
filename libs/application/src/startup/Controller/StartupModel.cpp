#include "startup/Controller/StartupModel.h"

#include "io/Path.h"
#include "startup/Controller/IStartupTemplate.h"
#include "startup/ProductInfo.h"

#include <algorithm>

namespace application::controller {

StartupModel::StartupModel(const std::vector<std::string>& arguments, const TemplateFactory& factory,
                           quvenal::MelkoStartMode mode)
    : mFactory(factory)
{
    init(arguments, mode);
}

StartupModel::~StartupModel() = default;

void StartupModel::init(const std::vector<std::string>& arguments, quvenal::MelkoStartMode mode)
{
    const std::string executable = hx::io::getProcessPathWithName();
    const auto endOfOptions = std::find(arguments.begin(), arguments.end(), std::string("--"));
    const std::vector<std::string> options(arguments.begin(), endOfOptions);
    mCommandArguments.assign(endOfOptions == arguments.end() ? endOfOptions : endOfOptions + 1, arguments.end());
    // The parser's list form starts with the program, as an argument vector does.
    std::vector<std::string> vector{executable};
    for (const std::string& argument : getDefaultCommandLine(options, executable))
        vector.push_back(argument);
    mCommandLine = std::make_unique<hx::commandLineInterface>(vector, nullptr, false);
    mMode = mode;
}

std::vector<std::string> StartupModel::getDefaultCommandLine(const std::vector<std::string>& arguments,
                                                             const std::string& executablePath)
{
    // A blank argument among others is a value in its place: left out, the word after it
    // would take that place.
    const bool given = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument.find_first_not_of(" \t") != std::string::npos;
    });
    if (given)
        return arguments;
    return {"-I", defaultOptionFile(executablePath)};
}

std::string StartupModel::defaultOptionFile(const std::string& executablePath)
{
    const size_t slash = executablePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("/") : executablePath.substr(0, slash + 1);
    return folder + cDefaultOptionFile;
}

void StartupModel::lazyInit()
{
    if (mConfiguration)
        return;
    SmartPtr<melko::MelkoStartModeConfig> configuration(new melko::MelkoStartModeConfig);
    configuration->init(*mCommandLine, mMode);
    mConfiguration = configuration;
    mChanged();

    const melko::ProductInfo product(*mConfiguration);
    mApplicationName = product.getApplicationName();
    mOs = product.getOs();
    mFlavour = product.getFlavour();
    mDemand = product.getDemand();
    mUpdateInfoLocation = product.getUpdateInfoLocation();
    mChanged();

    mTemplate = mFactory(mConfiguration->startMode());
}

bool StartupModel::runAs(unsigned int mask)
{
    lazyInit();
    return (static_cast<unsigned int>(mConfiguration->startMode()) & mask) != 0;
}

const SmartPtr<melko::MelkoStartModeConfig>& StartupModel::configuration()
{
    lazyInit();
    return mConfiguration;
}

const SmartPtr<IStartupTemplate>& StartupModel::startupTemplate()
{
    lazyInit();
    return mTemplate;
}

quvenal::PrivilegeOfProcess StartupModel::privilege()
{
    return configuration()->privilege();
}

} // namespace application::controller
