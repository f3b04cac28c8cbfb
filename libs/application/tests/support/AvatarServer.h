#pragma once
// A loopback HTTPS server of pictures for the widgets that fetch a person's picture (the avatar
// label, the dialogs showing a supporter) and of the updater's archives:
// tests/support/avatar_server.py in a process of its own, with a test CA it makes with openssl
// and that this process trusts from then on. The
// pictures "red.png", "green.png" and "blue.png" (40 x 40, one colour each) are in its folder;
// what each path answers is set with `routes` (see the script), and every request is noted.
// Also the web access that reaches it straight, and the waiting that lets the answers arrive.
// Before the Qt headers: their "emit" keyword would clash with the services' signals.
#include "network/WebAccessService.h"

#include "support/TempFolder.h"

#include <QProcess>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace test_support {

// Waits up to ms for the condition, running the thread's queue and Qt events meanwhile.
bool avatarServeUntil(const std::function<bool()>& done, int ms = 10000);
void avatarServeFor(int ms);
// The MD5 digest in hex, as the picture stores name their files.
std::string avatarMd5(const std::string& text);

// Straight to the loopback server: no SOCKS5 proxy of a server connection.
class DirectWebAccess : public service::WebAccessService {
public:
    void onCreationDone() override { Service::onCreationDone(); }
};

class AvatarServer {
public:
    AvatarServer();
    ~AvatarServer();

    bool running() const { return mPort != 0; }
    std::string error();
    QString base(const char* scheme = "https") const;
    // The answers by path as JSON, e.g. {"/store/<md5>": [{"file": "red.png"}]}.
    void routes(const std::string& json);
    // The requests so far, "GET <path>" each.
    const std::vector<std::string>& requests();

private:
    void readLines();

    TempFolder mFolder;
    QProcess mProcess;
    std::string mBuffer;
    std::vector<std::string> mRequests;
    int mPort = 0;
};

} // namespace test_support
