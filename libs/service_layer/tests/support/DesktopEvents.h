#pragma once
// The desktop events a window manager's subscriber received, in order, each with the name of
// the desktop it names (A, B or C) where it names one.

#include "support/RemotableTestClasses.h"

#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::string> desktopEventsOf(const RecordingChannel& channel)
{
    static const char* const events[] = {"OnLockOutputEvent", "onChangeResolutionEvent", "onChangeViewRegion",
                                         "OnAddDesktopEvent", "OnSelectDesktopEvent", "OnRemoveDesktopEvent"};
    std::vector<std::string> seen;
    for (const auto& package : channel.mPackages) {
        const std::string text = textOf(package);
        for (const char* event : events) {
            if (text.find(std::string("foo=\"") + event + '"') == std::string::npos)
                continue;
            std::string entry = event;
            for (const char* desktop : {"A", "B", "C"})
                if (text.find(std::string("val=\"") + desktop + '"') != std::string::npos)
                    entry += std::string(" ") + desktop;
            seen.push_back(entry);
        }
    }
    return seen;
}

} // namespace test_support
