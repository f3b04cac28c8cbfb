#include "support/SpawnArguments.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace test_support {

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& variables)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!variables.count(text.substr(0, text.find('='))))
            result.push_back(text);
    }
    for (const auto& [name, value] : variables)
        result.push_back(name + "=" + value);
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

int spawnWithOutputPipe(std::vector<std::string> argv, char* const* environment, const std::string& errorsPath,
                        pid_t* pid)
{
    *pid = -1;
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args = pointers(argv);
    const bool started = ::posix_spawn(pid, args[0], &actions, nullptr, args.data(), environment) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (started)
        return output[0];
    *pid = -1;
    ::close(output[0]);
    return -1;
}

} // namespace test_support
