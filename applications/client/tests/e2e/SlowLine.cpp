#include "SlowLine.h"

#include "e2e/ConnectionServerAccess.h"
#include "support/SpawnArguments.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <vector>

extern char** environ;

namespace test_support {

namespace {
// A command is answered at once; the first line comes once python has started.
constexpr int kAnswerWaitMs = 30000;
} // namespace

SlowLine::SlowLine(int latencyMs, int bytesPerSecond)
{
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const rapidjson::Document info = serverInfo();
    const rapidjson::Value& sshd = info["components"]["sshd"];
    const std::string host = sshd["host"].GetString();
    std::vector<std::string> argv{"python3", MELKO_SLOW_LINE_PY, "--listen", host, "--target",
                                  host + ":" + std::to_string(sshd["port"].GetInt()), "--latency-ms",
                                  std::to_string(latencyMs), "--rate", std::to_string(bytesPerSecond)};
    std::vector<char*> words = pointers(argv);
    if (posix_spawnp(&mPid, "python3", &actions, nullptr, words.data(), environ) != 0)
        mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    mCommands = in[1];
    mAnswers = out[0];
    const std::string first = readLine();
    if (mPid > 0 && first.rfind("listening ", 0) == 0) {
        mPort = std::stoi(first.substr(10));
        writeDocument();
    }
}

SlowLine::~SlowLine()
{
    if (mCommands >= 0)
        ::close(mCommands); // the relay ends with its standard input
    if (mAnswers >= 0)
        ::close(mAnswers);
    if (mPid <= 0)
        return;
    for (int round = 0; round < 100; ++round) {
        if (::waitpid(mPid, nullptr, WNOHANG) == mPid)
            return;
        ::usleep(50 * 1000);
    }
    ::kill(mPid, SIGKILL);
    ::waitpid(mPid, nullptr, 0);
}

int SlowLine::openConnections()
{
    const std::string answer = command("open");
    return answer.rfind("ok open ", 0) == 0 ? std::stoi(answer.substr(8)) : -1;
}

std::string SlowLine::command(const std::string& line)
{
    const std::string text = line + "\n";
    if (mCommands < 0 || ::write(mCommands, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return {};
    return readLine();
}

std::string SlowLine::readLine()
{
    return mAnswerLines.nextLine(mAnswers, PipeLines::Clock::now() + std::chrono::milliseconds(kAnswerWaitMs))
        .value_or(std::string());
}

// The client reads the description only from a file of its own user or of root that others may
// not write; a client of another user than the test's reads it too.
void SlowLine::writeDocument()
{
    rapidjson::Document info = serverInfo();
    info["components"]["sshd"]["port"].SetInt(mPort);
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    info.Accept(writer);
    std::ofstream(mDocument) << text.GetString();
    ::chmod(mFolder.path().c_str(), 0755);
    ::chmod(mDocument.c_str(), 0644);
}

} // namespace test_support
