#include "support/TestSshd.h"

#include "support/Eventually.h"
#include "support/OpenSshClient.h"
#include "threading/unix/UnixTools.h"

#include <sys/stat.h>
#include <unistd.h>

namespace test_support {

TestSshd::TestSshd(unsigned port, const std::string& password, const std::string& sftpServerOptions,
                   const std::string& sftpServerProgram)
{
    const std::string key = mFolder / "host_key";
    if (runProgram("ssh-keygen", {"-q", "-N", "", "-t", "ed25519", "-f", QString::fromStdString(key)}).exitCode != 0)
        return;
    mFingerPrint = md5Fingerprint(readFile(key + ".pub"));
    const std::string logins = password.empty() ? "PasswordAuthentication no\nPubkeyAuthentication yes\n"
                                                : "PasswordAuthentication yes\nAllowUsers " + std::string(cAccount) +
                                                      "\n";
    writeFile(mFolder / "sshd_config", "ListenAddress 127.0.0.1:" + std::to_string(port) + "\nHostKey " + key +
                                           "\nPidFile none\nUsePAM no\nKbdInteractiveAuthentication no\n"
                                           "StrictModes no\nSubsystem sftp " + sftpServerProgram + " " +
                                           sftpServerOptions + "\n" + logins);
    ::mkdir("/run/sshd", 0755);
    const QString sshd = "exec /usr/sbin/sshd -D -e -f '" + QString::fromStdString(mFolder / "sshd_config") + "'";
    mProgram.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (password.empty())
        mProgram.start("/bin/sh", {"-c", sshd});
    else if (addAccount(password))
        mProgram.start("unshare", {"--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                                   "mount --bind '" + QString::fromStdString(mFolder / "passwd") +
                                       "' /etc/passwd && mount --bind '" + QString::fromStdString(mFolder / "shadow") +
                                       "' /etc/shadow && " + sshd});
    Worker waiter{"waiter"};
    mListening = mProgram.waitForStarted() &&
                 eventually(waiter, [port] { return hx::threading::unix_tools::ipv4ListenerExists(int(port)); });
}

TestSshd::~TestSshd()
{
    mProgram.terminate();
    mProgram.waitForFinished();
}

bool TestSshd::addAccount(const std::string& password)
{
    const ProgramRun hash = runProgram("openssl", {"passwd", "-6", "-stdin"}, password);
    // The account passes through the test's folder into its home.
    if (hash.exitCode != 0 || ::chmod(mFolder.path().c_str(), 0711) != 0 || ::mkdir(home().c_str(), 0700) != 0 ||
        ::chown(home().c_str(), cAccountId, cAccountId) != 0)
        return false;
    const std::string id = std::to_string(cAccountId);
    writeFile(mFolder / "passwd",
              readFile("/etc/passwd") + cAccount + ":x:" + id + ":" + id + "::" + home() + ":/bin/sh\n");
    writeFile(mFolder / "shadow", readFile("/etc/shadow") + cAccount + ":" +
                                      hash.output.substr(0, hash.output.find('\n')) + ":19000:0:99999:7:::\n");
    // The account's own programs (its shell, the SFTP server) look themselves up in the copy:
    // the runner's umask must not close it to them.
    return ::chmod((mFolder / "passwd").c_str(), 0644) == 0 && ::chmod((mFolder / "shadow").c_str(), 0600) == 0;
}

} // namespace test_support
