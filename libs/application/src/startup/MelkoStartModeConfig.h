#pragma once
// melko::MelkoStartModeConfig: as what this process was started (start mode, privilege, usage
// mode), for which product, where its update information lies, whether a console is wanted,
// its logging options and, for AsRunAs, the options of the process to launch for the caller.
// It registers and reads its command-line options and renders itself back, as a command-line
// fragment or as an argument vector, to start another process of the product in the same
// configuration. Made and read by one thread (the main thread during start-up).

#include "ErrorID.h"
#include "StartModes.h"
#include "command_line/CommandLine.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/unix/ProcessOptions_unix.h"

#include <memory>
#include <string>
#include <vector>

namespace melko {

class MelkoStartModeConfig : public hx::smart_ptr::Obj {
public:
    // Bits of getAsCmdLine_Excluding.
    enum CommandLineSegments : int {
        RenderEverything = 0,
        OmitPrivilege = 4,
        OmitRemainingOptions = 8,
        OmitBuiltInCommands = 0x10,
    };
    // The start mode of a configuration that still has to read it from the command line.
    static constexpr quvenal::MelkoStartMode cStartModeFromCommandLine = static_cast<quvenal::MelkoStartMode>(0x800000);

    MelkoStartModeConfig() = default;
    ~MelkoStartModeConfig() override;

    // Whether the start mode and the privilege on the command line, if given, name a mode and a
    // privilege of their tables. The parser takes any number for them, and one that names none
    // would start the customer module in silence instead of the mode asked for, and with a
    // privilege of none beside the user's running instance, whose single-instance lock it does
    // not share. The start mode is a set of mode bits, of which the first the start-up knows
    // decides.
    static bool namesKnownModes(hx::commandLineInterface& cli);
    // Registers the options and reads them; a mode other than cStartModeFromCommandLine
    // replaces the start mode read.
    void init(hx::commandLineInterface& cli, quvenal::MelkoStartMode mode);
    // The same on the process-wide command line.
    void init(quvenal::MelkoStartMode mode);
    // Start mode AsRunAs with these options; nothing else changes.
    void init(const hx::threading::ProcessOptions& options);

    void copyProcessOptions(const hx::threading::ProcessOptions& options);
    // Created with their defaults on the first call.
    hx::threading::ProcessOptions& getProcessOptions();
    // Decodes a coded text made by processOptionsAsBase64String. A text that is not such a
    // coding answers hx_WrongFormat and leaves the default options.
    hx::ErrorID initProcessOptions(const std::string& coded);
    // The process options scrambled and quoted, without their password: a password never
    // travels on a command line.
    std::string processOptionsAsBase64String();

    // 4 (non-interactive, levelled) for an elevated service, else 5; on this platform always 5.
    static quvenal::PrivilegeOfProcess currentPrivileges();

    // Company name + "." + product name.
    std::string getApplicationName() const;

    // The configuration as a command-line fragment (" --StartMode AsApplication  --UsageMode 0
    // --ProductID ..."). Empty, after an error record, when a value holds a double quote,
    // which no quoting of the command line could carry.
    std::string getAsCmdLine_Excluding(int segments, const std::vector<std::string>& excluded);
    std::string getAsCmdLine();
    // The same fields as the words of a child's argument vector; only a value that would read
    // as options is in quotation marks, which the child's parse takes off.
    std::vector<std::string> getAsArgumentVector_Excluding(int segments, const std::vector<std::string>& excluded);

    quvenal::MelkoStartMode startMode() const { return mStartMode; }
    int32_t usageMode() const { return mUsageMode; }
    const std::string& loggingFragment() const { return mLoggingFragment; }
    const std::string& updateInfoLocation() const { return mUpdateInfoLocation; }
    const std::string& companyName() const { return mCompanyName; }
    const std::string& productName() const { return mProductName; }
    int32_t consoleRequest() const { return mConsoleRequest; }
    quvenal::PrivilegeOfProcess privilege() const { return mPrivilege; }
    const hx::commandLineInterface::CommandList& remainingOptions() const { return mRemainingOptions; }

    // Registers the start options and the logging options on the command line.
    static void initCommandLine(hx::commandLineInterface& cli);

private:
    hx::commandLineInterface::CommandList remainingToRender(int segments, const std::vector<std::string>& excluded) const;
    // False, after an error record, when a rendered value holds a double quote.
    bool renderable(const hx::commandLineInterface::CommandList& remaining) const;

    quvenal::MelkoStartMode mStartMode = cStartModeFromCommandLine;
    int32_t mUsageMode = 0;
    std::string mLoggingFragment;
    std::string mUpdateInfoLocation;
    std::string mCompanyName;
    std::string mProductName;
    int32_t mConsoleRequest = 0;
    quvenal::PrivilegeOfProcess mPrivilege = quvenal::UNDEFINED_PRIVILEGE_MODE;
    hx::commandLineInterface::CommandList mRemainingOptions;
    std::unique_ptr<hx::threading::ProcessOptions> mProcessOptions;
};

// The plain text of process options: their ZOZ XML message.
std::string processOptionsAsString(const hx::threading::ProcessOptions& options);

} // namespace melko
