// The "clipboard" step end to end inside the test connection server: the customer shares an X
// display of the test's own through the VNC server service, published through his server
// connection; the supporter's VNC viewer, on a server connection of his own, shows it, and the
// step's text reaches the customer's display, where x11vnc keeps the cut text it receives in the
// root window's cut buffer.
#include "RemoteClipboardText.h"

#include "e2e/VncViewerOnTheServer.h"
#include "support/VncScreenPattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::pumpUntil;
using Lines = std::vector<std::string>;

class RemoteClipboardTextE2E : public test_support::VncViewerOnTheServer {
protected:
    // The supporter's viewer connected to the address the customer's VNC server publishes,
    // with its password; false when it failed.
    bool viewTheCustomersScreen()
    {
        if (rig.connect(server.sshPort()) != hx::NoError || supporter.connect(server.sshPort()) != hx::NoError)
            return false;
        startServices();
        if (!pumpUntil([&] { return !vnc->serverUrl().getServer().empty(); }))
            return false;
        sl::Url published = vnc->serverUrl();
        published.setPassphrase(vnc->localUrl().getPassphrase());
        return connectViewer(published);
    }
    // What the customer's display holds in its cut buffer.
    std::string customersCutText() const
    {
        const std::string output = app / "cut";
        test_support::runCommand("xclip -o -selection buffer-cut > '" + output + "' 2>/dev/null");
        return test_support::readFile(output);
    }

    Lines lines;
    const scripted_supporter::StepReport report = [this](const std::string& line) { lines.push_back(line); };
};

} // namespace

TEST_F(RemoteClipboardTextE2E, TheTextArrivesOnTheCustomersDisplay)
{
    ASSERT_TRUE(viewTheCustomersScreen()) << "error " << vnc->lastError() << " viewer " << viewerError;
    const std::string text = "Please restart the printer, then log in again.";
    scripted_supporter::RemoteClipboardText clipboard(*viewer, report);
    clipboard.put(text);
    EXPECT_EQ(lines, Lines{"clipboard-offered " + std::to_string(text.size())});
    EXPECT_TRUE(pumpUntil([&] { return customersCutText() == text; }, 60)) << customersCutText();
}
