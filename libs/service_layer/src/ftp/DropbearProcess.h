#pragma once
// The SFTP server program "dropbear" beside the executable, run through "watchrun" with its
// host-key file, in the foreground, on one address and port, logging to standard error. Its
// password reaches it in its own environment ("DROPBEAR_PASSWORD") and no other child's. The
// key file lives from the start until the program has ended or this object goes.

#include "threading/unix/ManagedProcessBase.h"
#include "threading/unix/ManagedServerProcess.h"

#include <string>

namespace service {

class DropbearProcess : public hx::threading::ManagedProcessBase, public hx::threading::ManagedServerProcess {
public:
    static constexpr const char* cKeyFilePattern = "melko_dropbear_private_key_XXXXXX";
    static constexpr const char* cPasswordVariable = "DROPBEAR_PASSWORD";

    DropbearProcess() : ManagedProcessBase(false, false) {}
    ~DropbearProcess() override;

    // "dropbear" in the application's folder, made canonical.
    std::string executablePath() override;
    // When the program has ended, its key file goes too.
    hx::ErrorID wait(bool nonBlocking) override;

    // The host key in the program's key-file layout.
    void setPrivateKey(const std::string& keyFile) { mPrivateKey = keyFile; }
    void setEnvironmentVariableForPassword(const std::string& password);
    // The key file's path while it exists; empty otherwise.
    const std::string& keyFile() const { return mKeyFile; }

protected:
    hx::ErrorID constructCall(hx::threading::CommandLineConstructor& line) override;

private:
    std::string mPrivateKey;
    std::string mKeyFile;
};

} // namespace service
