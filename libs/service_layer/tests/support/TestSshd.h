#pragma once
// OpenSSH's sshd and sftp-server on 127.0.0.1 with a host key of its own, stopped when it goes.
// It offers public-key logins alone, or, with a password account, password logins to one
// throwaway account: sshd then runs in a mount namespace of its own, where copies of the
// account files that add the account hide the machine's, which stay untouched. Options for
// sftp-server (such as "-P readdir", which refuses every listing request) make a server that
// fails in a chosen way; another program in its place (a relay in front of sftp-server) makes
// one that answers as sftp-server never does. Needs a network namespace of the caller's own for
// a fixed port, and root for password logins.

#include "support/TempFolder.h"

#include <QProcess>

#include <unistd.h>

#include <string>

namespace test_support {

class TestSshd {
public:
    static constexpr const char* cAccount = "melkosftp";
    static constexpr unsigned cAccountId = 4242;

    // Only root can add the account and let sshd check its password.
    static bool passwordLoginsPossible() { return ::geteuid() == 0; }

    explicit TestSshd(unsigned port, const std::string& password = {}, const std::string& sftpServerOptions = {},
                      const std::string& sftpServerProgram = "/usr/lib/openssh/sftp-server");
    ~TestSshd();
    TestSshd(const TestSshd&) = delete;
    TestSshd& operator=(const TestSshd&) = delete;

    bool listening() const { return mListening; }
    // "MD5:xx:…" of the host key.
    const std::string& fingerPrint() const { return mFingerPrint; }
    // The account's home, its own.
    std::string home() const { return mFolder / "home"; }

private:
    bool addAccount(const std::string& password);

    TempFolder mFolder;
    QProcess mProgram;
    std::string mFingerPrint;
    bool mListening = false;
};

} // namespace test_support
