#pragma once
// The user nobody, whom a test program run again as a child becomes to meet the mode bits of
// folders and files as a user does: root's own accesses pass them by.

#include <sys/types.h>

namespace test_support {

constexpr uid_t cNobody = 65534;

// Makes this process nobody (user and group 65534, no other groups); false when it could not.
// Only root can: its callers skip otherwise. The process stays dumpable, so that the leak
// check can still look at its threads when it ends.
bool becomeNobody();

} // namespace test_support
