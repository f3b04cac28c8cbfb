#include "support/OpenWatch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace test_support {

OpenWatch::OpenWatch(const std::string& name) : mEvents(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (mEvents < 0 || ::inotify_add_watch(mEvents, name.c_str(), IN_OPEN) < 0)
        ADD_FAILURE() << "no watch for the opens of " << name << ": " << std::strerror(errno);
}

OpenWatch::~OpenWatch()
{
    if (mEvents >= 0)
        ::close(mEvents);
}

bool OpenWatch::opened()
{
    bool any = false;
    alignas(inotify_event) char events[4096];
    while (mEvents >= 0 && ::read(mEvents, events, sizeof events) > 0)
        any = true;
    return any;
}

} // namespace test_support
