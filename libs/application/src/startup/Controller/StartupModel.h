#pragma once
// The start model: the process's arguments and start mode, turned on first use into the
// start-mode configuration, the product texts and the start template (made by the factory it
// is given). Made by main, held by the controller; lives on the main thread until the process
// ends.

#include "StartModes.h"
#include "command_line/CommandLine.h"
#include "delegate/CallBack.h"
#include "delegate/Signals.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/MelkoStartModeConfig.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace application::controller {

class IStartupTemplate;

class StartupModel : public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
    using TemplateFactory = std::function<SmartPtr<IStartupTemplate>(quvenal::MelkoStartMode)>;
    // The option file read when the process gets no arguments; it lies beside the executable,
    // never in the working folder.
    static constexpr const char* cDefaultOptionFile = "CommandLine.txt";

    // The arguments stay a list: one holding blanks arrives as one argument. A lone "--" ends
    // the process's own options; the arguments after it are never parsed as options.
    StartupModel(const std::vector<std::string>& arguments, const TemplateFactory& factory,
                 quvenal::MelkoStartMode mode);
    ~StartupModel() override;

    void init(const std::vector<std::string>& arguments, quvenal::MelkoStartMode mode);
    // The arguments as they are; when every one is empty or all blank (or there is none),
    // "-I" and the option file beside the executable.
    static std::vector<std::string> getDefaultCommandLine(const std::vector<std::string>& arguments,
                                                          const std::string& executablePath);
    // The path of that option file for the executable.
    static std::string defaultOptionFile(const std::string& executablePath);

    // Configuration, product texts and template, on the first call only.
    void lazyInit();
    // Whether mask shares a bit with the configured start mode.
    bool runAs(unsigned int mask);

    hx::commandLineInterface& commandLine() { return *mCommandLine; }
    // The arguments after the first lone "--", exactly as given (blank ones too): the
    // command a process-execution agent runs.
    const std::vector<std::string>& commandArguments() const { return mCommandArguments; }
    const SmartPtr<melko::MelkoStartModeConfig>& configuration();
    const SmartPtr<IStartupTemplate>& startupTemplate();
    quvenal::PrivilegeOfProcess privilege();
    hx::delegate::signal0<>& changeSignal() { return mChanged; }

    const std::string& applicationName() const { return mApplicationName; }
    const std::string& operatingSystem() const { return mOs; }
    const std::string& flavour() const { return mFlavour; }
    const std::string& demand() const { return mDemand; }
    const std::string& updateInfoLocation() const { return mUpdateInfoLocation; }

private:
    std::string mApplicationName;
    std::string mOs;
    std::string mFlavour;
    std::string mDemand;
    std::string mUpdateInfoLocation;
    SmartPtr<melko::MelkoStartModeConfig> mConfiguration;
    std::unique_ptr<hx::commandLineInterface> mCommandLine;
    std::vector<std::string> mCommandArguments;
    SmartPtr<IStartupTemplate> mTemplate;
    hx::delegate::signal0<> mChanged;
    quvenal::MelkoStartMode mMode = melko::MelkoStartModeConfig::cStartModeFromCommandLine;
    TemplateFactory mFactory;
};

} // namespace application::controller
