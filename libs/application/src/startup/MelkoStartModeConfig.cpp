#include "startup/MelkoStartModeConfig.h"

#include "log/FullLog.h"
#include "presentation/ZozXmlValue.h"
#include "remote_process/ProcessOptions.h"
#include "startup/ProductInfo.h"
#include "threading/LoginSessions.h"
#include "tools/Scrambler.h"
#include "tools/StringTools.h"
#include "unix/basic_service_unix.h"

#include <algorithm>
#include <sstream>

namespace melko {

namespace {

using hx::cLArgEnum;
using hx::cLArgInteger;
using hx::cLArgString;
using hx::commandLineInterface;

const char* const kStartPrivilege = "startPrivilege";
const char* const kShowConsole = "showConsole";
// Offset of the scrambler's seed; the scrambled text carries its seed, so readers need not know it.
const int32_t kScramblerSeedOffset = 0x4D656C6B;
// The coded options travel inside double quotes: their own quotes become backspaces.
const char kQuote = '"';
const char kQuoteStandIn = '\b';

const char* const kStartModeHelp =
    "Defines the melko start mode.\n@param1: start mode.\n@param2: nur nötig, wenn als runAs gestartet wird. Sind "
    "dann die kodierten Argumente für runAs";
const char* const kStartPrivilegeHelp =
    "Defines the melko start privilege.\n@param1: privilege, eines aus PrivilegeOfProcess.\nWenn hier "
    "UNDEFINED_PRIVILEGE_MODE übergeben wird, dann versucht die Klasse den Mode\nselbst zu ermitteln. Hier werden "
    "aber vor allem die Service-Start Modi nicht sicher erkannt! \n";
const char* const kDisplayNameHelp = "pre sets the display name of the LoggedOnuser.\n@param1: name to be used.";
const char* const kUsageModeHelp = "Defines the melko usage mode.\n@param1: usage mode (STANDARD|USB). Default: STANDARD";
const char* const kUpdateInfoHelp =
    "Defines the location of the xml document, providing update information and the necessary type of the update.";
const char* const kProductIdHelp =
    "Describes the product itself (company + product name).\nNote: several paths and registry keys are built from "
    "CompanyName + ProductName! So, if they are\nnot given not all melk features might work. ";
const char* const kFlashDllPathHelp = "Path fo the flash player to use.";
const char* const kShowConsoleHelp = "if given, it opens an output console window, independend from log config.";

// An enumeration argument that knows every name of the table.
cLArgEnum enumArgument(long defaultValue, const hx::EnumNameTable& names)
{
    cLArgEnum argument(defaultValue, {});
    for (const auto& [value, name] : names)
        argument.addEnum(name.c_str(), value);
    return argument;
}

hx::CL_CLUSTER* given(commandLineInterface& cli, const char* name)
{
    return cli.getArgumentList(name, 0);
}

const hx::commandLineArgument* argumentOf(hx::CL_CLUSTER* occurrence, size_t index)
{
    return occurrence && index < occurrence->values.size() ? occurrence->values[index].get() : nullptr;
}

int64_t intOf(hx::CL_CLUSTER* occurrence, size_t index, int64_t fallback)
{
    const auto* argument = argumentOf(occurrence, index);
    return argument ? argument->getIntValue() : fallback;
}

std::string textOf(hx::CL_CLUSTER* occurrence, size_t index)
{
    const auto* argument = argumentOf(occurrence, index);
    return argument ? std::removeQuotationMarks(argument->getValueText()) : std::string();
}

template <class E> std::string nameOf(E value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

bool isOneOf(int64_t value, const hx::EnumNameTable& names)
{
    return names.count(static_cast<int32_t>(value)) != 0;
}

bool isSetOf(int64_t bits, const hx::EnumNameTable& names)
{
    int64_t known = 0;
    for (const auto& entry : names)
        known |= entry.first;
    return bits != 0 && (bits & ~known) == 0;
}

bool holdsQuote(const std::string& text)
{
    return text.find(kQuote) != std::string::npos;
}

} // namespace

MelkoStartModeConfig::~MelkoStartModeConfig() = default;

void MelkoStartModeConfig::initCommandLine(commandLineInterface& cli)
{
    if (cli.hasArgument(quvenal::START_MODE) && cli.hasArgument(quvenal::UDPATE_INFO_URL) &&
        cli.hasArgument(quvenal::PRODUCT_ID) && cli.hasArgument("enableLog") && cli.hasArgument(kShowConsole))
        return;
    const int flags = hx::CL_ONLY_LAST;
    cli.addArgument(quvenal::START_MODE, kStartModeHelp, flags,
                    enumArgument(quvenal::DefaultStartMode, quvenal::MelkoStartMode2String()), cLArgString(""));
    cli.addArgument(kStartPrivilege, kStartPrivilegeHelp, flags,
                    enumArgument(quvenal::UNDEFINED_PRIVILEGE_MODE, quvenal::PrivilegesOfProcess2String()));
    cli.addArgument("displayName", kDisplayNameHelp, flags, cLArgString());
    cli.addArgument(quvenal::USAGE_MODE, kUsageModeHelp, flags, cLArgEnum(0, {{"STANDARD", 0}, {"USB", 1}}));
    cli.addArgument(quvenal::UDPATE_INFO_URL, kUpdateInfoHelp, flags, cLArgString());
    cli.addArgument(quvenal::PRODUCT_ID, kProductIdHelp, flags, cLArgString(), cLArgString());
    cli.addArgument("FlashDllPath", kFlashDllPathHelp, flags, cLArgString());
    cli.addArgument(kShowConsole, kShowConsoleHelp, flags, cLArgInteger(-1));
    // Registers the logging options as a side effect.
    hx::FullLog::getStartArgument(cli);
}

bool MelkoStartModeConfig::namesKnownModes(commandLineInterface& cli)
{
    hx::CL_CLUSTER* startMode = given(cli, quvenal::START_MODE);
    hx::CL_CLUSTER* privilege = given(cli, kStartPrivilege);
    return (!argumentOf(startMode, 0) || isSetOf(intOf(startMode, 0, 0), quvenal::MelkoStartMode2String())) &&
           (!argumentOf(privilege, 0) || isOneOf(intOf(privilege, 0, 0), quvenal::PrivilegesOfProcess2String()));
}

void MelkoStartModeConfig::init(commandLineInterface& cli, quvenal::MelkoStartMode mode)
{
    initCommandLine(cli);
    mRemainingOptions.init(cli);
    hx::CL_CLUSTER* console = given(cli, kShowConsole);
    mConsoleRequest = console ? static_cast<int32_t>(intOf(console, 0, 0)) : 0;

    if (hx::CL_CLUSTER* startMode = given(cli, quvenal::START_MODE)) {
        mStartMode = static_cast<quvenal::MelkoStartMode>(intOf(startMode, 0, quvenal::DefaultStartMode));
        if (mStartMode == quvenal::AsRunAs)
            initProcessOptions(textOf(startMode, 1));
        mRemainingOptions.erase(quvenal::START_MODE);
    } else {
        mStartMode = quvenal::DefaultStartMode;
    }
    if (mode != cStartModeFromCommandLine)
        mStartMode = mode;

    if (hx::CL_CLUSTER* privilege = given(cli, kStartPrivilege)) {
        mPrivilege = static_cast<quvenal::PrivilegeOfProcess>(intOf(privilege, 0, quvenal::UNDEFINED_PRIVILEGE_MODE));
        mRemainingOptions.erase(kStartPrivilege);
    }
    if (mPrivilege == quvenal::UNDEFINED_PRIVILEGE_MODE)
        mPrivilege = currentPrivileges();

    if (hx::CL_CLUSTER* usage = given(cli, quvenal::USAGE_MODE)) {
        mUsageMode = static_cast<int32_t>(intOf(usage, 0, 0));
        mRemainingOptions.erase(quvenal::USAGE_MODE);
    }
    if (hx::CL_CLUSTER* product = given(cli, quvenal::PRODUCT_ID)) {
        mCompanyName = textOf(product, 0);
        mProductName = textOf(product, 1);
        mRemainingOptions.erase(quvenal::PRODUCT_ID);
    } else {
        mCompanyName = quvenal::DefaultCompanyName;
        mProductName = quvenal::DefaultProductName;
    }
    if (hx::CL_CLUSTER* updateInfo = given(cli, quvenal::UDPATE_INFO_URL)) {
        mUpdateInfoLocation = textOf(updateInfo, 0);
        mRemainingOptions.erase(quvenal::UDPATE_INFO_URL);
    }
    mLoggingFragment = hx::FullLog::getStartArgument(cli);
    for (const char* logging : {"enableLog", "sessionLogPath", "suppressAssert"})
        mRemainingOptions.erase(logging);
}

void MelkoStartModeConfig::init(quvenal::MelkoStartMode mode)
{
    init(*commandLineInterface::globalInstance(), mode);
}

void MelkoStartModeConfig::init(const hx::threading::ProcessOptions& options)
{
    mStartMode = quvenal::AsRunAs;
    copyProcessOptions(options);
}

void MelkoStartModeConfig::copyProcessOptions(const hx::threading::ProcessOptions& options)
{
    getProcessOptions() = options;
}

hx::threading::ProcessOptions& MelkoStartModeConfig::getProcessOptions()
{
    if (!mProcessOptions)
        mProcessOptions.reset(new hx::threading::ProcessOptions(service::remote_process::ProcessOptions().mOptions));
    return *mProcessOptions;
}

hx::ErrorID MelkoStartModeConfig::initProcessOptions(const std::string& coded)
{
    const std::string scrambled = std::removeQuotationMarks(coded);
    service::remote_process::ProcessOptions record;
    bool read = hx::isDecrypted(scrambled);
    if (read) {
        std::string text = hx::decrypt(scrambled);
        std::replace(text.begin(), text.end(), kQuoteStandIn, kQuote);
        read = sl::asNative(record, text.c_str(), nullptr, 0, SmartPtr<sl::TypeRepository>());
    }
    // The options may hold account names: the record names the size only.
    if (!read)
        hx::FullLog(hx::LogError) << "the coded process options (" << coded.size()
                                  << " bytes) could not be read; the default options are used" << std::endl;
    getProcessOptions() = read ? record.mOptions : service::remote_process::ProcessOptions().mOptions;
    return read ? hx::NoError : hx::hx_WrongFormat;
}

std::string processOptionsAsString(const hx::threading::ProcessOptions& options)
{
    service::remote_process::ProcessOptions record(options);
    record.mOptions.mPassword.clear();
    std::string text;
    sl::asZozXml(record)->textPart().peek(text);
    std::replace(text.begin(), text.end(), kQuote, kQuoteStandIn);
    return text;
}

std::string MelkoStartModeConfig::processOptionsAsBase64String()
{
    return std::addQuotationMarks(hx::encrypt(processOptionsAsString(getProcessOptions()), kScramblerSeedOffset));
}

quvenal::PrivilegeOfProcess MelkoStartModeConfig::currentPrivileges()
{
    if (hx::basic_service::IsAtLeastWinNT_Vista() && hx::threading::isElevated() && hx::threading::isRunningAsService())
        return quvenal::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE;
    return quvenal::STARTED_BY_USER_AS_INTERACTIVE;
}

std::string MelkoStartModeConfig::getApplicationName() const
{
    return ProductInfo::createApplicationName(mCompanyName, mProductName);
}

commandLineInterface::CommandList MelkoStartModeConfig::remainingToRender(int segments,
                                                                         const std::vector<std::string>& excluded) const
{
    commandLineInterface::CommandList remaining = mRemainingOptions;
    if (segments & OmitBuiltInCommands)
        remaining.eraseBuildInCommands();
    for (const std::string& name : excluded)
        remaining.erase(name);
    if (segments & OmitRemainingOptions)
        remaining.commands.clear();
    return remaining;
}

bool MelkoStartModeConfig::renderable(const commandLineInterface::CommandList& remaining) const
{
    bool quoteFree = !holdsQuote(mUpdateInfoLocation) && !holdsQuote(mCompanyName) && !holdsQuote(mProductName) &&
                     std::count(mLoggingFragment.begin(), mLoggingFragment.end(), kQuote) <= 2;
    for (const auto& [name, arguments] : remaining.commands)
        quoteFree = quoteFree && !holdsQuote(name) && std::none_of(arguments.begin(), arguments.end(), holdsQuote);
    if (!quoteFree)
        hx::FullLog(hx::LogError) << "the start configuration holds a value with a double quote; it is not passed on"
                                  << std::endl;
    return quoteFree;
}

std::string MelkoStartModeConfig::getAsCmdLine_Excluding(int segments, const std::vector<std::string>& excluded)
{
    const commandLineInterface::CommandList remaining = remainingToRender(segments, excluded);
    if (!renderable(remaining))
        return std::string();
    std::string text = std::string(" --") + quvenal::START_MODE + " " + nameOf(mStartMode) + " ";
    if (mStartMode & quvenal::AsRunAs)
        text += processOptionsAsBase64String();
    text += std::string(" --") + quvenal::USAGE_MODE + " " + std::to_string(mUsageMode);
    if (!mUpdateInfoLocation.empty())
        text += std::string(" --") + quvenal::UDPATE_INFO_URL + " \"" + mUpdateInfoLocation + "\" ";
    text += std::string(" --") + quvenal::PRODUCT_ID + " \"" + mCompanyName + "\" \"" + mProductName + "\"";
    if (!(segments & OmitPrivilege))
        text += std::string(" --") + kStartPrivilege + " " + nameOf(mPrivilege);
    if (mConsoleRequest != 0)
        text += " --showConsole " + std::to_string(mConsoleRequest);
    if (!mLoggingFragment.empty())
        text += " " + mLoggingFragment;
    if (!(segments & OmitRemainingOptions))
        text += remaining.getAsCmdLine();
    return text;
}

std::string MelkoStartModeConfig::getAsCmdLine()
{
    return getAsCmdLine_Excluding(RenderEverything, {});
}

std::vector<std::string> MelkoStartModeConfig::getAsArgumentVector_Excluding(int segments,
                                                                            const std::vector<std::string>& excluded)
{
    const commandLineInterface::CommandList remaining = remainingToRender(segments, excluded);
    if (!renderable(remaining))
        return {};
    // Each field a command of its own, rendered as words: a value that reads as options (given
    // in quotation marks) stays a value in the child instead of becoming its options.
    commandLineInterface::CommandList fields;
    std::vector<std::string> startMode{nameOf(mStartMode)};
    if (mStartMode & quvenal::AsRunAs)
        startMode.push_back(std::removeQuotationMarks(processOptionsAsBase64String()));
    fields.add(quvenal::START_MODE, startMode);
    fields.add(quvenal::USAGE_MODE, {std::to_string(mUsageMode)});
    if (!mUpdateInfoLocation.empty())
        fields.add(quvenal::UDPATE_INFO_URL, {mUpdateInfoLocation});
    fields.add(quvenal::PRODUCT_ID, {mCompanyName, mProductName});
    if (!(segments & OmitPrivilege))
        fields.add(kStartPrivilege, {nameOf(mPrivilege)});
    if (mConsoleRequest != 0)
        fields.add(kShowConsole, {std::to_string(mConsoleRequest)});
    std::vector<std::string> words = fields.getAsWords();
    for (std::string& word : hx::threading::splitCommandLine(mLoggingFragment))
        words.push_back(std::move(word));
    for (std::string& word : remaining.getAsWords())
        words.push_back(std::move(word));
    return words;
}

} // namespace melko
