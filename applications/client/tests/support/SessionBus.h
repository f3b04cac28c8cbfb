#pragma once
// A session bus of the test's own, as the desktop starts one (dbus-daemon), that can start the
// services whose files are in its service folder and no others (the system's accessibility
// launcher among them). Ended with the object.

#include "support/TempFolder.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace test_support {

class SessionBus {
public:
    explicit SessionBus(const TempFolder& folder) : mAddress("unix:path=" + folder / "bus"), mServices(folder / "services")
    {
        ::mkdir(mServices.c_str(), 0700);
        const std::string configuration = folder / "bus.conf";
        writeFile(configuration, "<busconfig><type>session</type><listen>" + mAddress +
                                     "</listen><auth>EXTERNAL</auth><servicedir>" + mServices +
                                     "</servicedir><policy context=\"default\">"
                                     "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        const std::string command = "dbus-daemon --fork --print-pid --config-file=" + configuration;
        if (FILE* output = ::popen(command.c_str(), "r")) {
            if (std::fscanf(output, "%d", &mPid) != 1)
                mPid = -1;
            ::pclose(output);
        }
    }
    ~SessionBus()
    {
        if (mPid > 0)
            ::kill(mPid, SIGTERM);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool running() const { return mPid > 0; }
    const std::string& address() const { return mAddress; }
    // Folder of the service files the bus starts a service by.
    const std::string& services() const { return mServices; }

private:
    std::string mAddress;
    std::string mServices;
    int mPid = -1;
};

} // namespace test_support
