#include "log/FullLog.h"

#include "command_line/CommandLine.h"
#include "io/Path.h"
#include "io/SettingsPersister.h"
#include "log/InsideLog.h"
#include "log/LogCleaner.h"
#include "log/LogContainer.h"
#include "log/LogDuration.h"
#include "log/ObjectLogSite.h"
#include "log/SessionLog.h"
#include "LibraryLifetime.h"
#include "StartModes.h"
#include "threading/Threads.h"
#include "time/Clock.h"
#include "time/DateTime.h"
#include "tools/StringTools.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <locale>
#include <map>
#include <sstream>
#include <mutex>
#include <vector>

namespace hx {

namespace {

int64_t gLogStartPassedMs = 0;

const char* const kEnableLogHelp =
    "Specifys the logging behaviour of this application. The first\nparameter specifys the destinations:\n"
    "2Debug   =  1;\n2File    =  2;\n2Console =  4;\ndeflate =  8;\nAllowHooks =  16;\n"
    "the allowed flags can be mixed, \nthe second parameter defines the logging-level:\n"
    " Verbose info messages:\n LogVerbose \t = 16,\n FullLog info messages:\n LogInfo\t\t = 8,\n"
    " FullLog profile informations:\n LogProfile   = 4,\n FullLog warnings:\n LogWarning   = 2,\n"
    " FullLog errors:\n LogError     = 1,\n FullLog fatal errors:  \n LogException = 0,\n LOG_ALL\t\t \n"
    "  = LogVerbose+LogInfo+LogProfile+LogWarning+LogError+LogException \n  = 0xf;.\n"
    "The third and optional\nparameter specifies an logging-file, if necessary.";

const char* const kMakerFolder = quvenal::MakerFolder;

struct LogState {
    std::atomic<bool> initialized{false};
    bool suppressAssert = false;
    std::string logDirectory;
    std::string logFile;
    int devices = 0;
    std::atomic<LogContainer*> container{nullptr};
    std::recursive_mutex lock; // guards the properties and the hook signal's creation
    std::map<std::string, std::string> properties;
    std::atomic<int> nested{0};
};

LogState& state()
{
    static LogState* instance = new LogState; // records may still end during static destruction
    return *instance;
}

std::vector<float>& tabs()
{
    thread_local std::vector<float> stack;
    return stack;
}

const char* levelName(int level)
{
    switch (level) {
    case LogException:
        return "LogException";
    case LogError:
        return "LogError";
    case LogWarning:
        return "LogWarning";
    case LogProfile:
        return "LogProfile";
    case LogInfo:
        return "LogInfo";
    case LogVerbose:
        return "LogVerbose";
    default:
        return "??";
    }
}

int shownCount(int level)
{
    auto& counts = LogContainer::countLogEvents;
    switch (level) {
    case LogException:
    case LogError:
    case LogWarning:
    case LogProfile:
        return counts[level].load();
    case LogInfo:
    case LogVerbose:
        return counts[8].load() + counts[32].load();
    default:
        return -1;
    }
}

// Read under the interface's lock: a registration on another thread re-parses and frees the
// occurrences.
int intArgument(commandLineInterface& commandLine, const char* name, size_t index)
{
    threading::LockableGuard guard(&commandLine);
    CL_CLUSTER* occurrence = commandLine.getArgumentList(name, 0);
    if (!occurrence || occurrence->values.size() <= index)
        return 0;
    return static_cast<int>(occurrence->values[index]->getIntValue());
}

std::string textArgument(commandLineInterface& commandLine, const char* name, size_t index)
{
    threading::LockableGuard guard(&commandLine);
    CL_CLUSTER* occurrence = commandLine.getArgumentList(name, 0);
    if (!occurrence || occurrence->values.size() <= index)
        return "";
    return occurrence->values[index]->getValueText();
}

bool fileLoggingRequested(commandLineInterface& commandLine)
{
    return commandLine.getArgumentList("enableLog", 0) && (intArgument(commandLine, "enableLog", 0) & ToFile);
}

// Adds the "enableLog" default of the all-users store unless the command line has one. Others
// may have written that store: only its file destination and its level mask are taken, never
// hooks, other devices or a file name.
void addStoredEnableLog(commandLineInterface::CommandList& options)
{
    if (options.has("enableLog"))
        return;
    SettingsPersister::useSharedRootForSystemScope();
    auto store = SettingsPersister::createAllUserSettings("melko");
    if (!store || !store->hasValue("enableLog"))
        return;
    std::istringstream stored(store->valueAsString("enableLog", ""));
    long devices = 0;
    long levels = 0;
    if (!(stored >> devices >> levels) || !(devices & ToFile))
        return;
    options.add("enableLog", {std::to_string(static_cast<int>(ToFile)), std::to_string(levels & 0xffff)});
}

// The first record that finds the library started and the command line present starts logging.
void lazyStart()
{
    commandLineInterface* global = commandLineInterface::globalInstance();
    if (!global)
        return;
    commandLineInterface::CommandList options;
    options.init(*global);
    addStoredEnableLog(options);
    // The options are handed on word by word: as one text they were split again where a line
    // of an option file is split or cut (",;()", "//", a leading "+"), and names given on the
    // command line may hold those characters.
    std::vector<std::string> words = options.getAsWords();
    words.insert(words.begin(), std::string()); // the program's place, which the list form skips
    commandLineInterface commandLine(words, nullptr, false);
    FullLog::init(commandLine);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Records

FullLog::FullLog(int level) : mLevel(level), mSavedErrno(errno)
{
    if (!IsManagerInitialized())
        return;
    LogState& log = state();
    if (++log.nested == 1 && !log.initialized)
        lazyStart();
    --log.nested;
    if (log.initialized)
        writeHead();
}

void FullLog::writeHead()
{
    if (mLevel == LogRaw)
        return;
    properties(mText) << levelName(mLevel) << ":" << shownCount(mLevel) << ": ";
    mHeadLength = mText.tellp();
}

FullLog::~FullLog()
{
    InsideLog inside;
    if (inside.outermost()) {
        flush();
        errno = mSavedErrno;
    }
}

FullLog& FullLog::operator<<(std::ostream& (*manipulator)(std::ostream&))
{
    manipulator(mText);
    return *this;
}

FullLog& FullLog::operator()(const char* format, ...)
{
    InsideLog inside;
    LogContainer* container = state().container.load();
    if (inside.outermost() && state().initialized && container && mLevel <= container->GetLevel()) {
        threading::LockableGuard guard(container);
        va_list arguments;
        va_start(arguments, format);
        container->ReallyPrint(mLevel, format, arguments);
        va_end(arguments);
    }
    return *this;
}

void FullLog::flush()
{
    // A record that holds nothing but its head hands nothing over: a bare head without line
    // end would be glued to the next line of the file.
    LogContainer* container = state().container.load();
    if (state().initialized && container && mText.tellp() > mHeadLength) {
        // Each record is a line of its own, also where the writer left out the line end: on the
        // console the next record or the program's own output would go on the same line.
        std::string text = mText.str();
        if (mLevel != LogRaw && text.back() != '\n')
            text += '\n';
        container->Print(mLevel, "%s", text.c_str());
    }
    mText.str(std::string());
    mText.clear();
    mHeadLength = 0;
}

FullLog& FullLog::site(const char* source, int line)
{
    logSite(mText, source, line);
    return *this;
}

std::string FullLog::takeText()
{
    std::string text = mText.str();
    mText.str(std::string());
    mText.clear();
    return text;
}

void FullLog::replaceText(const std::string& text)
{
    mText << text;
}

FullLogSecure::~FullLogSecure()
{
    replaceText(LogCleaner().cleanLogLine(takeText()));
}

// ---------------------------------------------------------------------------------------
// Starting and ending

void FullLog::setupCommandLine(commandLineInterface& commandLine)
{
    commandLine.addArgument("suppressAssert",
                            "If this is given, asserts are redirected into current logging destinations. \n"
                            "If not, its using the standard assert schema.",
                            CL_NONE);
    commandLine.addArgument("enableLog", kEnableLogHelp, CL_CARRIED, cLArgInteger(), cLArgInteger(), cLArgString(""),
                            cLArgString(""), cLArgString(""), cLArgString(""));
    commandLine.addArgument("sessionLogPath", "defines standard log path", CL_CARRIED, cLArgString(""));
}

bool FullLog::init(commandLineInterface& commandLine)
{
    LogState& log = state();
    gLogStartPassedMs = time::time_passed_ms();
    setupCommandLine(commandLine);
    delete log.container.exchange(new LogContainer(ToDebug, LogError, ""));
    LogContainer* container = log.container.load();
    log.suppressAssert = commandLine.getArgumentList("suppressAssert", 0) != nullptr;
    const bool enabled = commandLine.getArgumentList("enableLog", 0) != nullptr;
    if (enabled) {
        log.devices = intArgument(commandLine, "enableLog", 0);
        container->SetMode(log.devices);
        container->SetLevel(intArgument(commandLine, "enableLog", 1));
    }
    log.logDirectory = getLogDirectory(commandLine);
    log.initialized = true;
    if (enabled && (log.devices & ToFile)) {
        log.logFile = getLogFile(commandLine);
        prepareLogDirectory(log.logDirectory);
        container->SetFile(log.logDirectory + "/" + log.logFile, textArgument(commandLine, "enableLog", 3),
                           textArgument(commandLine, "enableLog", 4), textArgument(commandLine, "enableLog", 5));
        SessionLog::reportStartSession();
    }
    return true;
}

void FullLog::LogExit()
{
    LogState& log = state();
    if (!log.initialized.exchange(false))
        return;
    delete log.container.exchange(nullptr);
    // An ended log has no folder or file any more: what is written later (a flow log, a tunnel
    // trace) goes where the command line puts it, not into the ended log's folder.
    log.logDirectory.clear();
    log.logFile.clear();
}

std::string FullLog::getLogDirectory(commandLineInterface& commandLine)
{
    setupCommandLine(commandLine);
    const std::string file = fileLoggingRequested(commandLine) ? textArgument(commandLine, "enableLog", 2) : "";
    const std::string directory = io::Path(file, true).GetDirectory();
    if (!directory.empty())
        return directory;
    return mergeDefaultDirectory(getFirstOptionString(commandLine, "sessionLogPath", ""));
}

std::string FullLog::mergeDefaultDirectory(const std::string& directory)
{
    if (!directory.empty())
        return directory;
    return io::Path::mCommonApplicationStorageDirectory + kMakerFolder + "/" + "melko/Logging/";
}

std::string FullLog::getLogFile(const std::string& path)
{
    std::string name = io::Path(path, true).GetFile();
    if (name.empty()) {
        std::ostringstream defaultName;
        defaultName << "log ";
        sessionStartTime(defaultName) << " " << threading::GetCurrentProcessID() << ".txt";
        name = defaultName.str();
    }
    std::replace(name, "/\\:", '_', 0);
    return name;
}

std::string FullLog::getLogFile(commandLineInterface& commandLine)
{
    setupCommandLine(commandLine);
    return getLogFile(textArgument(commandLine, "enableLog", 2));
}

void FullLog::prepareLogDirectory(const std::string& directory)
{
    // The folder may be one the user named (a shared 1777 or a private 0700 one): only the
    // folders made here get the shared mode.
    io::createSharedFolders(directory);
}

std::string FullLog::getStartArgument(commandLineInterface& commandLine)
{
    setupCommandLine(commandLine);
    std::string argument;
    if (commandLine.getArgumentList("suppressAssert", 0))
        argument += " --suppressAssert";
    const int devices = intArgument(commandLine, "enableLog", 0);
    if (commandLine.getArgumentList("enableLog", 0) && devices != 0) {
        argument += " --enableLog " + std::to_string(devices) + " " +
                    std::to_string(intArgument(commandLine, "enableLog", 1)) + " ";
        if (devices & ToFile)
            argument += " --sessionLogPath \"" + getLogDirectory(commandLine) + "\"";
    }
    return argument;
}

LogEventType& FullLog::GetLogEvent()
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    static LogEventType* hook = new LogEventType;
    return *hook;
}

LogEventType& EmptyLog::GetLogEvent()
{
    static LogEventType* hook = new LogEventType;
    return *hook;
}

// ---------------------------------------------------------------------------------------
// State

bool FullLog::isStarted()
{
    return state().initialized;
}

long secondsSinceLogStart()
{
    return static_cast<long>((time::time_passed_ms() - gLogStartPassedMs) / 1000);
}

namespace {

template <class Read> auto whenStarted(Read read) -> decltype(read(std::declval<LogContainer&>()))
{
    LogContainer* container = state().container.load();
    if (!state().initialized || !container)
        return {};
    return read(*container);
}

} // namespace

int FullLog::NumberExceptions() { return whenStarted([](LogContainer&) { return shownCount(LogException); }); }
int FullLog::NumberErrors() { return whenStarted([](LogContainer&) { return shownCount(LogError); }); }
int FullLog::NumberWarnings() { return whenStarted([](LogContainer&) { return shownCount(LogWarning); }); }
int FullLog::NumberProfiles() { return whenStarted([](LogContainer&) { return shownCount(LogProfile); }); }
int FullLog::NumberInfos() { return whenStarted([](LogContainer&) { return shownCount(LogInfo); }); }
bool FullLog::IsToDebug() { return whenStarted([](LogContainer& c) { return c.toDebug(); }); }
bool FullLog::IsToFile() { return whenStarted([](LogContainer& c) { return c.toFile(); }); }
bool FullLog::IsToConsole() { return whenStarted([](LogContainer& c) { return c.toConsole(); }); }
bool FullLog::IsToZipMemory() { return whenStarted([](LogContainer& c) { return c.toZipMemory(); }); }
std::string FullLog::getLogFileName() { return whenStarted([](LogContainer& c) { return c.getFileName(); }); }

const std::string& FullLog::logDirectory()
{
    return state().logDirectory;
}

const std::string& FullLog::logFile()
{
    return state().logFile;
}

bool FullLog::suppressAssert()
{
    return state().suppressAssert;
}

// ---------------------------------------------------------------------------------------
// Indentation and head pieces

void FullLog::incTab(float step)
{
    std::vector<float>& stack = tabs();
    if (stack.empty())
        stack.push_back(step);
    else
        stack.back() += step;
}

void FullLog::pushTab(float step)
{
    tabs().push_back(step);
}

void FullLog::popTab()
{
    if (!tabs().empty())
        tabs().pop_back();
}

std::ostream& tab(std::ostream& os)
{
    const std::vector<float>& stack = tabs();
    if (stack.empty())
        return os;
    for (int j = 0; stack.back() > static_cast<float>(j); ++j)
        os << "    ";
    return os;
}

std::ostream& properties(std::ostream& os)
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    const auto& entries = state().properties;
    bool first = true;
    for (const auto& [key, value] : entries) {
        os << (first ? "" : ",") << "\"" << key << "=" << value << "\"";
        first = false;
    }
    if (!entries.empty())
        os << ":";
    return os;
}

// Some locales' date and time run past the 79 bytes (Khmer's and Tibetan's past a hundred), and
// strftime then writes nothing: those take the C locale's form, so that the log of each start
// keeps a name of its own and the session records still tell the starts apart.
std::string startTimeText(time_t start)
{
    tm local{};
    localtime_r(&start, &local);
    char buffer[80] = {};
    if (std::strftime(buffer, sizeof buffer, "%c", &local) != 0)
        return buffer;
    std::ostringstream plain;
    plain.imbue(std::locale::classic());
    plain << std::put_time(&local, "%c");
    return plain.str();
}

std::ostream& sessionStartTime(std::ostream& os)
{
    static const std::string text = startTimeText(time::getProcessStartTime());
    return os << text;
}

namespace {

// The part of a site head that every record has: source, line, process and thread.
std::ostream& siteOrigin(std::ostream& os, const char* source, int line)
{
    os << source << "(" << line << "): P-T: $" << std::hex << threading::GetCurrentProcessID() << "-$"
       << reinterpret_cast<const void*>(threading::GetCurrentThreadId()) << std::dec;
    return os;
}

} // namespace

std::ostream& logSite(std::ostream& os, const char* source, int line)
{
    return siteOrigin(os, source, line) << " : ";
}

std::ostream& logSite(std::ostream& os, const char* source, int line, const void* object)
{
    return siteOrigin(os, source, line) << ", this: $" << object << " : ";
}

} // namespace hx
