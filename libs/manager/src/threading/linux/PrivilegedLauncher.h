#pragma once
// Starting a program with administrator rights. The launcher asks the system for the right
// (the person at the computer authenticates with the system's own agent) and starts the
// program from an argument vector; no password ever travels on a command line.

#include "ErrorID.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hx::threading {

// The name under which privileged starts of this product are known to the system.
extern const char* const plistLabel;

class PrivilegedLauncher {
public:
    virtual ~PrivilegedLauncher() = default;
    // 0 when the program was handed to the system; hx_CouldNotExecuteProcess otherwise.
    virtual ErrorID launch(const std::string& label, const std::string& program,
                           const std::vector<std::string>& arguments) = 0;
    // launch, also answering the id of a started process that ends with the program (for a
    // caller that waits for the program), or -1 where the launcher cannot tell. A process whose
    // id is answered is a child of this process that the caller collects.
    virtual ErrorID launchTelling(const std::string& label, const std::string& program,
                                  const std::vector<std::string>& arguments, long* processId)
    {
        *processId = -1;
        return launch(label, program, arguments);
    }
};

// Runs "/usr/bin/pkexec PROGRAM ARGUMENTS..." without a shell; does not wait for the program.
// The system's pkexec by its whole path: a "pkexec" earlier on PATH (in a folder a package or
// version manager writes into) could draw its own password prompt and take the password.
class PkexecLauncher : public PrivilegedLauncher {
public:
    static constexpr const char* cSystemPkexec = "/usr/bin/pkexec";

    // A stand-in at another whole path is for tests only.
    explicit PkexecLauncher(std::string pkexec = cSystemPkexec) : mPkexec(std::move(pkexec)) {}
    ErrorID launch(const std::string& label, const std::string& program,
                   const std::vector<std::string>& arguments) override;
    // pkexec waits for the program: its id is the one answered, and its exit status is the
    // program's, or 126 when the person dismissed the prompt and 127 when not authorised.
    ErrorID launchTelling(const std::string& label, const std::string& program,
                          const std::vector<std::string>& arguments, long* processId) override;
    // The argument vector pkexec is started with.
    std::vector<std::string> commandFor(const std::string& program, const std::vector<std::string>& arguments) const;

private:
    std::string mPkexec;
};

// The process-wide launcher (pkexec unless replaced, e.g. by a test double).
std::shared_ptr<PrivilegedLauncher> privilegedLauncher();
void setPrivilegedLauncher(std::shared_ptr<PrivilegedLauncher> launcher);

} // namespace hx::threading
