#pragma once
// A child process whose chosen system calls are answered by the test, for tests of what a
// program does when a call fails in a way the test machine cannot bring about by itself.

#include <linux/seccomp.h>

#include <atomic>
#include <functional>
#include <vector>

namespace test_support {

// The answer to one filtered call: 0 lets the call run, an error number makes it fail so.
using CallAnswer = std::function<int(const seccomp_notif& call)>;

// The exit code of a forked child that runs the step and ends with its answer. In the child
// (and the threads and programs it starts) each of the calls (numbers of this architecture) is
// answered by answer, on a thread of the child's own. -1 when the child ended otherwise;
// cNoCallFilter when this system lets no process filter its own calls, or the thread sanitizer
// lets the child start no thread.
constexpr int cNoCallFilter = 77;
int exitCodeWithCallsAnswered(const std::vector<int>& calls, const CallAnswer& answer,
                              const std::function<int()>& step);

// The wait status of a forked child that runs the step and is killed (SIGSYS) at its first of
// the calls, as a kill or a power cut may stop a program at any moment; an exit with
// cNoCallFilter when this system lets no process filter its own calls, -1 when it cannot be told.
int statusOfChildKilledAtCall(const std::vector<int>& calls, const std::function<int()>& step);

// The exit code of exitCodeWithCallsAnswered where the accepts are the calls answered.
int exitCodeWithAcceptsAnswered(const CallAnswer& answer, const std::function<int()>& step);

// The same where every accept of the child fails with EPERM, as a filter of its calls or a
// security hook refuses them for as long as it lasts, until the step clears the flag it is given.
int exitCodeWithAcceptsRefused(const std::function<int(std::atomic<bool>& refused)>& step);

// The same where the first accept of the child fails with error and every later one runs.
int exitCodeWhereTheFirstAcceptFails(int error, const std::function<int()>& step);

// Makes every later accept of this process, and of the programs it starts, fail with error, as a
// filter of its calls or a security hook refuses them for as long as it lasts; false when this
// system lets no process filter its own calls.
bool failEveryAccept(int error);

// The same for the first accept of this process and the programs it starts alone, answered by a
// child process of its own, which ends once nothing is left to answer; the later accepts run.
bool failFirstAccept(int error);

// Kills this process and the programs it starts at their first pause (nanosleep or
// clock_nanosleep), for a case in which none may come; false as above.
bool killAtFirstPause();

} // namespace test_support
