// Fuzzes the proxy option text "[scheme://][[domain\]user[:password]@]server[:port[/...]]".
// Invariants: no crash, and an accepted login never shows its password in the log form.
#include "tunnel/HttpSettings.h"
#include "tunnel/Log.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (tx::setMinLogLevel(tx::Error + 1), true);
    (void)quiet;

    tx::ProxySettings settings;
    const bool accepted = settings.setLoginAndServerString(std::string(reinterpret_cast<const char*>(data), size));
    const std::string logForm = settings.toLogString();
    if (accepted && !settings.server.empty() && !settings.password.empty()) {
        const std::string masked = ":" + std::string(settings.password.size(), '*') + "@";
        if (logForm != settings.loginAndDomainString() + masked + settings.server +
                           (settings.port != 0 ? ":" + std::to_string(settings.port) : std::string()))
            std::abort();
    }
    return 0;
}
