#pragma once
// Stub setups for the tests that really start programs: shell scripts in a temporary folder
// that write their argument vector, one word a line, next to themselves ("<script>.argv"),
// optionally then sleeping as the same process (so killing it ends the sleep); and a
// privileged launcher that starts the program plainly (no system prompt in tests) and tells
// its process id.

#include "support/TempFolder.h"
#include "threading/linux/PrivilegedLauncher.h"
#include "threading/unix/ProcessTools_unix.h"
#include "threading/unix/Process_unix.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class StubSetups {
public:
    // A script that writes its arguments, then sleeps that many seconds.
    std::string script(const std::string& name, int sleepSeconds = 0)
    {
        const std::string path = mFolder / name;
        std::ofstream(path) << scriptText() << (sleepSeconds ? "exec sleep " + std::to_string(sleepSeconds) + "\n" : "");
        ::chmod(path.c_str(), 0700);
        return path;
    }
    // The text of a script that writes its arguments and ends; with a version, it names it in a
    // "#version=" line, as the product repository reads a script's version.
    static std::string scriptText(const std::string& version = {})
    {
        return "#!/bin/sh\n" + (version.empty() ? std::string() : "#version=" + version + "\n") +
               "printf '%s\\n' \"$@\" > \"$0.argv.part\"\nmv \"$0.argv.part\" \"$0.argv\"\n";
    }
    // A script that writes its arguments and its process id ("<script>.pid"), then waits until
    // the test lets it end (release) and exits with the code; after a minute it ends anyway.
    std::string heldScript(const std::string& name, int exitCode)
    {
        const std::string path = mFolder / name;
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv.part\"\nmv \"$0.argv.part\" \"$0.argv\"\n"
                            << "echo $$ > \"$0.pid.part\"\n"
                            << "mv \"$0.pid.part\" \"$0.pid\"\nturns=0\n"
                            << "while [ ! -e \"$0.go\" ] && [ $turns -lt 3000 ]; do sleep 0.02; turns=$((turns + 1)); done\n"
                            << "exit " << exitCode << "\n";
        ::chmod(path.c_str(), 0700);
        return path;
    }
    static void release(const std::string& script) { std::ofstream(script + ".go") << "go\n"; }
    // The process id a held script wrote, once it did (waits up to half a minute); -1 without.
    static long processIdOf(const std::string& script)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            long id = -1;
            if (std::ifstream(script + ".pid") >> id)
                return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    // The words the script was started with, once it wrote them (waits up to half a minute).
    static bool argumentsOf(const std::string& script, std::vector<std::string>* words)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(script + ".argv");
            if (in) {
                words->clear();
                for (std::string line; std::getline(in, line);)
                    words->push_back(line);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    TempFolder mFolder;
};

// Starts the program plainly and tells its id (the caller collects it); every command is kept.
class PlainLauncher : public hx::threading::PrivilegedLauncher {
public:
    hx::ErrorID launch(const std::string& label, const std::string& program,
                       const std::vector<std::string>& arguments) override
    {
        long processId = -1;
        const hx::ErrorID error = launchTelling(label, program, arguments, &processId);
        if (error == hx::NoError)
            hx::threading::collectInBackground(processId);
        return error;
    }
    hx::ErrorID launchTelling(const std::string&, const std::string& program, const std::vector<std::string>& arguments,
                              long* processId) override
    {
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        commands.push_back(words);
        hx::threading::ProcessOptions options;
        options.setArgumentVector(words);
        hx::threading::Process process;
        if (refuse || process.executeProcess(options) != hx::NoError)
            return hx::hx_CouldNotExecuteProcess;
        *processId = process.getProcessId();
        return hx::NoError;
    }
    bool refuse = false;
    // Every command asked for, the refused ones too; read after the start was reported.
    std::vector<std::vector<std::string>> commands;
};

} // namespace test_support
