#include "support/ConsoleLog.h"

#include "LibraryLifetime.h"
#include "command_line/CommandLine.h"
#include "threading/ThreadPool.h"
#include "time/LayerTimer.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace test_support {

namespace {

void flushStandardOutput()
{
    std::cout.flush();
    std::fflush(stdout);
}

} // namespace

// The standard output goes to a file of the test's own for the whole capture: it is read from
// where the last take ended, never put back in between, so a line another thread writes at the
// moment of a take is not lost to the terminal.
ConsoleLog::ConsoleLog(int level)
{
    setenv("MELKO_SHARED_ROOT", mRoot.path().c_str(), 1);
    hx::commandLineInterface::globalInstance(("--enableLog 4 " + std::to_string(level)).c_str());
    flushStandardOutput();
    const int capture = ::open(mCapture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    mSavedOutput = ::dup(STDOUT_FILENO);
    if (capture >= 0 && mSavedOutput >= 0)
        ::dup2(capture, STDOUT_FILENO);
    if (capture >= 0)
        ::close(capture);
    hx::InitializeManager();
}

ConsoleLog::~ConsoleLog()
{
    stop();
    while (hx::IsManagerInitialized())
        hx::ReleaseManager();
}

std::string ConsoleLog::take()
{
    if (mSavedOutput < 0)
        return {};
    flushStandardOutput();
    const std::string all = readFile(mCapture);
    const std::string text = all.size() > mTaken ? all.substr(mTaken) : std::string();
    mTaken = all.size();
    return text;
}

std::string ConsoleLog::stop()
{
    std::string text = take();
    if (mSavedOutput >= 0) {
        ::dup2(mSavedOutput, STDOUT_FILENO);
        ::close(mSavedOutput);
        mSavedOutput = -1;
    }
    return text;
}

std::string recordAt(const std::string& written, const std::string& site)
{
    // The head goes on after the site with the process and the thread up to " : ".
    const size_t head = written.find(site + ": P-T: $");
    const size_t text = head == std::string::npos ? head : written.find(" : ", head);
    if (text == std::string::npos)
        return "no record at " + site;
    const size_t end = written.find('\n', text);
    return written.substr(text + 3, end == std::string::npos ? std::string::npos : end - text - 3);
}

void endLibraryThreadsLeftOutsideItsHold()
{
    if (hx::IsManagerInitialized())
        return;
    hx::threading::ThreadPool::ReleaseSingleton();
    if (hx::time::LayerTimer* timer = hx::time::LayerTimer::GetSingletonPtr())
        timer->FinishThread();
    hx::time::LayerTimer::ReleaseSingleton();
}

} // namespace test_support
