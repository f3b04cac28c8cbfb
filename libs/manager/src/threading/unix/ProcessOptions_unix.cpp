#include "threading/unix/ProcessOptions_unix.h"

#include "io/Path.h"
#include "log/FullLog.h"
#include "tools/StringTools.h"

#include <pwd.h>
#include <unistd.h>

namespace hx::threading {

std::vector<std::string> splitCommandLine(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

ProcessOptions::ProcessOptions() = default;

ProcessOptions::ProcessOptions(const std::string& program, const std::string& arguments,
                               APPLICATION_CREATION_FLAGS flags, LOGON_SESSION_ID session,
                               const std::string& desktop, const std::string& workingDir, const std::string& user,
                               const std::string& domain, const std::string& password,
                               VISTA_ELEVATION_TYPE elevation, uint32_t extra1, uint32_t extra2, uint32_t extra3)
{
    configure(program, arguments, flags, session, desktop, workingDir, user, domain, password, elevation, extra1,
              extra2, extra3);
}

ProcessOptions::ProcessOptions(long) : mConsoleSession(SessionId0)
{
    FullLog(LogError).site("libs/manager/src/threading/unix/ProcessOptions_unix", __LINE__)
        << "TODO: needs implementation ... \n";
}

void ProcessOptions::configure(const std::string& program, const std::string& arguments,
                               APPLICATION_CREATION_FLAGS flags, LOGON_SESSION_ID session,
                               const std::string& desktop, const std::string& workingDir, const std::string& user,
                               const std::string& domain, const std::string& password,
                               VISTA_ELEVATION_TYPE elevation, uint32_t extra1, uint32_t extra2, uint32_t extra3)
{
    mExecutable = std::removeQuotationMarks(program);
    mCommandLine = mExecutable.empty() ? arguments : io::Path(mExecutable, true).GetFile() + " " + arguments;
    mApplicationFlags = flags;
    mConsoleSession = session;
    mDesktop = desktop;
    mWorkingDir = workingDir;
    mUser = user;
    mDomain = domain;
    mPassword = password;
    mElevationType = elevation;
    mExtra1 = extra1;
    mExtra2 = extra2;
    mExtra3 = extra3;
    mWords.clear();
}

void ProcessOptions::setArgumentVector(const std::vector<std::string>& words)
{
    mWords = words;
}

std::vector<std::string> ProcessOptions::argumentVector() const
{
    if (!mWords.empty())
        return mWords;
    if (!mExecutable.empty()) {
        // The file name heads the text and may hold blanks: it stays one word.
        const std::string fileName = io::Path(mExecutable, true).GetFile();
        if (mCommandLine.compare(0, fileName.size() + 1, fileName + " ") == 0) {
            std::vector<std::string> words{fileName};
            for (auto& word : splitCommandLine(mCommandLine.substr(fileName.size() + 1)))
                words.push_back(std::move(word));
            return words;
        }
    }
    return splitCommandLine(mCommandLine);
}

std::string ProcessOptions::programToRun() const
{
    if (!mExecutable.empty())
        return std::removeQuotationMarks(mExecutable);
    const auto words = argumentVector();
    return words.empty() ? std::string() : words.front();
}

void ProcessOptions::setHandles(int stdIn, int stdOut, int stdErr)
{
    mStdIn = stdIn;
    mStdOut = stdOut;
    mStdErr = stdErr;
}

namespace {

struct Account {
    std::string user;
    std::string domain;
};

// The user of the own login session; this platform knows no domains.
bool currentAccount(std::string& user)
{
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_name)
        return false;
    user = entry->pw_name;
    return true;
}

// The login session of this process, as the login-session unit reads it; -1 when it has none.
LOGON_SESSION_ID ownSessionId()
{
    const LoginSessionFacts facts = LoginSessionFacts::read();
    return facts.sessionId ? static_cast<LOGON_SESSION_ID>(*facts.sessionId) : InvalidSessionId;
}

LOGON_SESSION_ID resolveSession(LOGON_SESSION_ID session)
{
    return session == CurrentSessionId || session == ActiveConsoleSessionId ? ownSessionId() : session;
}

// The console user is the process's user here, as every session this process sees is its own.
Account resolveAccount(Account account)
{
    std::string user;
    if (!currentAccount(user))
        return account;
    if (account.user == cLOGON_USER || account.user == cCONSOLE_LOGON_USER) {
        account.user = user;
        account.domain.clear();
    } else if (account.user == cSYSTEM) {
        account.domain.clear();
    }
    return account;
}

bool bothSet(const std::string& a, const std::string& b)
{
    return !a.empty() && !b.empty();
}

} // namespace

ErrorID ProcessOptions::equals(const ProcessOptions& other) const
{
    const Account mine = resolveAccount({mUser, mDomain});
    const Account theirs = resolveAccount({other.mUser, other.mDomain});
    int compared = 0;
    auto differs = [&compared](bool condition, bool different) {
        if (!condition)
            return false;
        ++compared;
        return different;
    };
    if (differs(bothSet(mine.user, theirs.user), mine.user != theirs.user))
        return hx_DoesNotMatch;
    if (differs(bothSet(mine.domain, theirs.domain), mine.domain != theirs.domain))
        return hx_DoesNotMatch;
    if (differs(bothSet(mPassword, other.mPassword), mPassword != other.mPassword))
        return sl_WrongProxyCredentials;
    const LOGON_SESSION_ID session = resolveSession(mConsoleSession);
    const LOGON_SESSION_ID otherSession = resolveSession(other.mConsoleSession);
    if (differs(session >= 0 && otherSession >= 0, session != otherSession))
        return sl_WrongID;
    if (differs(mElevationType != 1 && other.mElevationType != 1, mElevationType != other.mElevationType))
        return hx_DoesNotMatch;
    if (differs(bothSet(mExecutable, other.mExecutable),
                io::Path(mExecutable, true).GetFile() != io::Path(other.mExecutable, true).GetFile()))
        return hx_DoesNotMatch;
    if (differs(mExtra1 != 0, mExtra1 != other.mExtra1) || differs(mExtra3 != 0, mExtra3 != other.mExtra3) ||
        differs(mExtra2 != 0, mExtra2 != other.mExtra2))
        return hx_DoesNotMatch;
    return compared > 0 ? NoError : hx_WrongParameter;
}

} // namespace hx::threading
