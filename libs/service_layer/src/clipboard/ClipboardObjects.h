#pragma once
// The two clipboard objects a remote-screen viewer creates: this computer's clipboard (the
// server of "SystemClipboard") and the proxy of the remote computer's clipboard. Both are
// registered under the XML type name "ZozClipboard". The exchange of clipboard data between
// computers is not built yet: these objects take content changes and hand them to their
// receivers; the server records the requests it is sent but carries none of them out.

#include "clipboard/ClipboardRMI.h"

namespace sl {
class TypeRepository;
}

namespace service {

class ClipboardServer : public ClipboardRMI {
    SL_REFLECTED_CLASS(ClipboardServer, "service::ClipboardServer")
public:
    ClipboardServer() = default;
    explicit ClipboardServer(const std::string& path) : ClipboardRMI(path) {}
    static void describe(sl::ClassDescription<ClipboardServer>& c);
    // Registers the class under "ZozClipboard" for the server behaviour.
    static void configureTypeRepository(sl::TypeRepository& types);
};

class ClipboardClient : public ClipboardRMI {
    SL_REFLECTED_CLASS(ClipboardClient, "service::ClipboardClient")
public:
    ClipboardClient() = default;
    explicit ClipboardClient(const std::string& path) : ClipboardRMI(path) {}
    static void describe(sl::ClassDescription<ClipboardClient>& c);
    // Registers the class under "ZozClipboard" for the client behaviour.
    static void configureTypeRepository(sl::TypeRepository& types);
};

} // namespace service
