#pragma once
// One child process of the system's ssh client "/usr/bin/ssh": the control master of the
// server connection, or a short-lived client of that master that adds one port forwarding
// ("-O forward"), or a client in the master's proxy mode that holds a forwarding itself
// ("-O proxy"). The owner (the SSH tunnel, on its owner thread) sets the settings and calls
// run() once; the process writes the key and pinned host key into private 0700 folders of
// its own and removes them, and a master its control socket, at destruction.

#include "threading/unix/ManagedProcessBase.h"

#include <cstdint>
#include <string>

namespace sl {

class SSHProcess : public hx::threading::ManagedProcessBase {
public:
    struct ListeningSetting {
        std::string mHost;
        int32_t mPort = 0; // 0: none
        std::string toString() const;
    };
    struct ForwardingSetting {
        ListeningSetting mListen;
        std::string mTargetHost;
        int32_t mTargetPort = 0;
        std::string toString() const;
    };

    SSHProcess();
    ~SSHProcess() override;

    std::string executablePath() override;

    // Refusals: sl_WrongState when not running, hx_NotInitialized without a socket path;
    // 0 when the path names a socket, else hx_FileDoesNotExists.
    hx::ErrorID controlSocketExists() const;
    // The same, polled every 25 ms on the calling thread until ms have passed (sl_TimeOut).
    hx::ErrorID waitForControlSocket(int ms) const;
    // The code of the captured error output (valid once the process has ended).
    hx::ErrorID sshError() const;

    // Whether text can stand as host (or host key alias) and as user in the argument vector.
    static bool isSafeHost(const std::string& host);
    static bool isSafeUser(const std::string& user);

    // Settings, set before run().
    bool mNoCommand = true;
    bool mBackground = false;
    std::string mRemoteCommand;
    std::string mHost;
    std::string mUser;
    // PEM text of the client key, written to a private file; or, when it does not start
    // with "-----BEGIN", the path of a key file used as it is.
    std::string mPrivateKeyText;
    // A pinned server host key in known-hosts line form; checked strictly. With a host key
    // alias its copy files each line under the alias, whatever host the line names.
    std::string mServerHostKeyText;
    // Without a pinned key: the product's known-hosts file, where a first key is accepted
    // and remembered and a changed one refused.
    std::string mKnownHostsFile;
    // The name host keys are filed under, so that direct and tunnelled connections to one
    // server share their entry.
    std::string mHostKeyAlias;
    bool mSkipHostKeyCheck = false;
    bool mNoHostIpCheck = false;
    int32_t mPort = 22;
    bool mControlMaster = false;
    // "forward": a client of the master (mControlSocketPath) that adds the one forwarding;
    // "proxy": one that holds the forwarding itself over the master's connection.
    std::string mControlCommand;
    // The Unix-domain socket the dynamic (SOCKS5) forwarding listens on; empty: none. Never a
    // TCP port, which every local account could open.
    std::string mDynamicForwardingSocket;
    ForwardingSetting mLocalForwarding;
    ForwardingSetting mRemoteForwarding;
    std::string mControlSocketPath;

    const std::string& keyFilePath() const { return mKeyFilePath; }
    const std::string& knownHostsFilePath() const { return mKnownHostsFilePath; }

    // The private folders of the key copies and of the control socket start with these names,
    // then the process id and "_" and six random characters; a folder whose process is gone is
    // removed when the next one of its kind is made, and a process that calls exit removes its
    // own.
    static const char* const kKeyFilePrefix;
    static const char* const kKnownHostFilePrefix;
    static const char* const kControlSocketPrefix;

protected:
    hx::ErrorID constructCall(hx::threading::CommandLineConstructor& line) override;

private:
    void appendOwnSettings(hx::threading::CommandLineConstructor& line) const;
    void constructCommandLineInto(hx::threading::CommandLineConstructor& line) const;
    void constructControlCommandInto(hx::threading::CommandLineConstructor& line) const;
    void appendForwardings(hx::threading::CommandLineConstructor& line) const;
    void appendHostKeyChecking(hx::threading::CommandLineConstructor& line) const;
    bool generateKeyFile();
    bool generateServerPublicKeyfile();
    void setControlSocketIfNotYetSet();
    void deleteKeyFile();
    void deleteServerPublicKeyFile();
    void deleteControlSocket();
    bool privateKeyIsPath() const;

    std::string mKeyFilePath;
    std::string mKnownHostsFilePath;
};

} // namespace sl
