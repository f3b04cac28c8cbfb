// A stand-in program for the process-execution agent's tests, in two roles:
//   args FILE [WORD...]   writes its working folder and then every argument it got (from
//                         "args" on), one a line, to FILE and ends with 0;
//   parent PROGRAM [ARG...]  starts the program as its child, prints the child's id, then
//                         reads commands from its input: "wait" collects the child and prints
//                         "exit <code>" (a signal as its negative number); "end" or the end of
//                         the input ends this parent at once, leaving the child behind.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace {

int writeArguments(int argc, char** argv)
{
    std::ofstream out(argv[2]);
    char folder[PATH_MAX];
    out << (::getcwd(folder, sizeof folder) ? folder : "") << '\n';
    for (int i = 1; i < argc; ++i)
        out << argv[i] << '\n';
    return out ? 0 : 1;
}

int beParent(int argc, char** argv)
{
    std::vector<char*> child(argv + 2, argv + argc);
    child.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, child[0], nullptr, nullptr, child.data(), environ) != 0)
        return 2;
    std::cout << pid << std::endl;
    std::string command;
    while (std::getline(std::cin, command) && command != "end") {
        if (command != "wait")
            continue;
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::cout << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status)) << std::endl;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "args") == 0)
        return writeArguments(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "parent") == 0)
        return beParent(argc, argv);
    std::cerr << "usage: ps_exec_stub args FILE [WORD...] | parent PROGRAM [ARG...]" << std::endl;
    return 64;
}
