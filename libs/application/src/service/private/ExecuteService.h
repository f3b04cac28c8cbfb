#pragma once
// Starts programs for the update search, the installer and the generation switch. Every start
// is a program path with an argument vector: no shell ever reads the words, so texts from an
// update description, a company name or a typed session number stay single arguments. The
// start callback is called exactly once, on a pool thread: run reports the start (0 and the
// process id) or its failure (the code and -1); runAsAdmin reports a failed start (the code
// and -1), or the end of the program (0 and its id), or sl_TimeOut with its id when it still
// runs after the wait. Looked up in the service repository under "ExecuteService".

#include "ErrorID.h"
#include "os_abstraction/SystemAccount.h"
#include "service/Service.h"
#include "threading/LoginSessions.h"
#include "threading/unix/ProcessOptions_unix.h"

#include <boost/function.hpp>

#include <string>
#include <vector>

namespace service {

class ExecuteService : public Service {
public:
    static constexpr const char* cTypeName = "ExecuteService";
    using Started = boost::function<void(hx::ErrorID, long)>;
    static constexpr unsigned int cAdminIfPossibleWaitMs = 600000;

    virtual void run(const std::string& program, const std::vector<std::string>& arguments,
                     hx::threading::APPLICATION_CREATION_FLAGS flags, const Started& started) = 0;
    virtual void runAsAdmin(const std::string& program, const std::vector<std::string>& arguments,
                            const SystemAccount& account, hx::threading::LOGON_SESSION_ID session,
                            hx::threading::APPLICATION_CREATION_FLAGS flags, const Started& started,
                            unsigned int waitMs) = 0;
    // Starts the program as this process's user with the words of the command line (split as
    // the process layer splits it) in the working directory (empty: this process's) and
    // reports as runAsAdmin: the end of the program, or sl_TimeOut with its id when it still
    // runs after waitMs (4294967295: no limit; 0: at once, whether it runs or not). The account,
    // session, flags and elevation pass to the process layer, which starts every program in
    // this process's own session here.
    virtual void runAs(const std::string& executable, const std::string& workingDir, const std::string& commandLine,
                       const SystemAccount& account, hx::threading::LOGON_SESSION_ID session,
                       hx::threading::APPLICATION_CREATION_FLAGS flags, hx::threading::VISTA_ELEVATION_TYPE elevation,
                       const Started& started, unsigned int waitMs) = 0;
    // runAsAdmin (current session, flags 1, a wait of 600000 ms) where this process's programs
    // are to run with administrator rights, else run with flags 1.
    virtual void runAsAdminIfPossible(const std::string& program, const std::vector<std::string>& arguments,
                                      const Started& started) = 0;

    // Would start this program once more ("--StartMode AsLiftRightsForClient") with root rights
    // in the current login session; on this platform it logs the program and command line and
    // answers melko_NotImplemented and -1 at once, synchronously, for every account.
    virtual void obtainRootRightsForCurrentSession(const SystemAccount& account, unsigned int waitMs,
                                                   const Started& done) = 0;
    using Done = boost::function<void()>;
    using Failed = boost::function<void(hx::ErrorID)>;
    // Ends (signal 9) a process this process started; answers through the callbacks, posted
    // to the calling thread: success, hx_AccessDenied for any other process, 4294967295 for
    // the id -1 or a signal that cannot be sent. Here: every process is another's.
    virtual void terminateProcess(long processId, const Done& success, const Failed& failure);
    // Whether a program this service started has ended and its end was collected; then code
    // gets its exit code (128 + the signal's number for a program a signal ended, -1 for an
    // end that could not be read). False while it runs and for any other process; here: always.
    virtual bool exitCodeOf(long processId, int* code);
    // Starts this program again, detached from this process (a session of its own), from its
    // path as an argument vector; answers 0 without waiting. Here: melko_NotImplemented.
    virtual hx::ErrorID restartMyself();
    // The root-rights operations of the privileged process do not exist on this platform: the
    // failure callback gets melko_NotImplemented, posted to the calling thread (at once on a
    // thread without call queue: the client's last step before it quits waits for the answer).
    void obtainRootRightsAfterRebootForConsoleSession(const Done& success, const Failed& failure);
    void disableObtainRootRightsAfterReboot(const Done& success, const Failed& failure);
    void obtainRootRightsForSession(hx::threading::LOGON_SESSION_ID session, const Done& success,
                                    const Failed& failure);
    void obtainRootRightsForConsoleSession(const Done& success, const Failed& failure);
    void obtainRootRightsForAllSessions(const Done& success, const Failed& failure);
    virtual void stopObtainRootRights(const Done& success, const Failed& failure);

    // Whether the account names the logged-on user only (no user name, or "LOGON_USER").
    static bool isLogonUser(const SystemAccount& account);

    // The words of a parameter text, split at blanks; runs of blanks make no empty words.
    static std::vector<std::string> wordsOf(const std::string& text);
    // The last folder of the path named by a four-part version ("15.0.0.123": digits and
    // exactly three dots); empty when there is none.
    static std::string versionFolderOf(const std::string& programPath);
    // The folder of the path with its final "/" (the path itself when it ends in one).
    static std::string folderOf(const std::string& path);
    // The working folder of runAs: the folder of the start path, or of the program when the
    // start path is empty, without its final "/" ("/" stays).
    static std::string runAsFolder(const std::string& program, const std::string& startPath);

protected:
    // Posts failure (a code other than 0) or success to the calling thread's queue; a callback
    // that is not set is skipped.
    static void postAnswer(const Done& success, const Failed& failure, hx::ErrorID code);
};

} // namespace service
