#include "support/MessageTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <vector>

namespace test_support {

ZoneScope::ZoneScope(const char* zone)
{
    const char* old = std::getenv("TZ");
    mHadZone = old != nullptr;
    if (old)
        mOldZone = old;
    setenv("TZ", zone, 1);
    tzset();
}

ZoneScope::~ZoneScope()
{
    if (mHadZone)
        setenv("TZ", mOldZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

namespace {

class TempFile {
public:
    explicit TempFile(const std::string& text)
    {
        char folder[] = "/tmp/message_test_XXXXXX";
        mFolder = mkdtemp(folder) ? folder : "";
        mPath = mFolder + "/input";
        std::ofstream(mPath, std::ios::binary) << text;
    }
    ~TempFile()
    {
        unlink(mPath.c_str());
        rmdir(mFolder.c_str());
    }
    const std::string& path() const { return mPath; }

private:
    std::string mFolder;
    std::string mPath;
};

} // namespace

ToolResult RunToolOnText(const std::string& program, const std::string& text,
                         const std::initializer_list<std::string>& arguments)
{
    const TempFile input(text);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back(input.path());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {-1, ""};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    ToolResult result{-1, ""};
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

std::string ToolAnswer(const std::string& program, const std::string& text,
                       const std::initializer_list<std::string>& arguments)
{
    ToolResult result = RunToolOnText(program, text, arguments);
    if (result.exitCode != 0)
        return "exit " + std::to_string(result.exitCode);
    if (!result.output.empty() && result.output.back() == '\n')
        result.output.pop_back();
    return result.output;
}

} // namespace test_support
