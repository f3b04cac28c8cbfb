#pragma once
// The fixture of the end-to-end tests that play the customer's side of a support case in the
// client program on an X display: the program started as an ordinary user with a home of its
// own, and the gestures and looks the customer's steps need (the focused window, a dialog
// over the main window, a click at a place in a window).

#include "ClientOnDesktop.h"
#include "ClientProcess.h"
#include "PartyProcess.h"
#include "XDisplayTools.h"
#include "e2e/ConnectionServerAccess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace client_desktop {

class CustomerDesktopTest : public DesktopTest {
protected:
    // The client as the customer runs it, its log (with the applet's states) on its output,
    // with the further arguments and environment variables and the programs that stand in
    // /usr/bin for it (see ClientProcess). As the run script does, it trusts
    // the server's CA as the operator's root, so that route detection finds the HTTPS front.
    std::unique_ptr<test_support::ClientProcess> startClientWith(std::vector<std::string> arguments,
                                                                 const std::map<std::string, std::string>& variables,
                                                                 const std::string& systemPrograms = {})
    {
        std::map<std::string, std::string> environment = test_support::qtOnDisplay(display.name());
        for (const auto& [name, value] : variables)
            environment[name] = value;
        arguments.insert(arguments.begin(), {"--enableLog", "4", "4", "--operatorRootCertificate", serverCa()});
        return std::make_unique<test_support::ClientProcess>(arguments, home, environment, cDesktopUser,
                                                             test_support::ClientProcess::Output::Read, systemPrograms);
    }
    // The server's CA certificate, copied where the customer, an ordinary user, reads it.
    std::string serverCa()
    {
        const std::string copy = mServerCa / "ca.pem";
        if (!std::filesystem::exists(copy)) {
            std::filesystem::copy_file(test_support::serverInfo()["ca_file"].GetString(), copy);
            ::chmod(mServerCa.path().c_str(), 0755);
            ::chmod(copy.c_str(), 0644);
        }
        return copy;
    }
    virtual std::unique_ptr<test_support::ClientProcess> startClient() { return startClientWith({}, {}); }
    // The client started, its main window found and its connection online.
    void startOnline(std::unique_ptr<test_support::ClientProcess>& client, std::string& window)
    {
        client = startClient();
        ASSERT_TRUE(client->started());
        window = test_support::visibleWindowTitled(display.name(), cTitle);
        ASSERT_FALSE(window.empty()) << client->errors();
        ASSERT_TRUE(client->showsLine("ONLINE")) << client->shown();
    }
    // The applet's log line of a state entered on the application event.
    static std::string entered(int event) { return "entered on event " + std::to_string(event); }

    const std::shared_ptr<test_support::ClientHome> home = std::make_shared<test_support::ClientHome>();

private:
    test_support::TempFolder mServerCa;
};

} // namespace client_desktop
