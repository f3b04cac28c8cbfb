#pragma once
// OpenSSH's client tools as the peers of the SFTP tests, run as child processes of their own
// session (no terminal: a password comes from SSH_ASKPASS), each waited for and stopped when
// it overruns: `ssh` and `sftp` logging in with a password, and `ssh-keyscan` with `ssh-keygen`
// reading the RSA host key a server presents. Child processes start with QProcess (fork and
// exec), not through the shell's vfork, which the address sanitizer misreads.

#include "transport/Url.h"

#include <QStringList>

#include <string>

namespace test_support {

class TempFolder;

struct ProgramRun {
    int exitCode = -1; // -1 when it did not start, crashed or overran
    std::string output; // standard output and standard error together
};

// Runs the program with the arguments and the standard input in a new session; at most
// `seconds`, then it is killed.
ProgramRun runProgram(const QString& program, const QStringList& arguments, const std::string& input = {},
                      const QStringList& environment = {}, int seconds = 60);

// `ssh` or `sftp` with the arguments, logging in with the password alone and trusting any host
// key; its files (the password and the askpass script) go into the folder. At most `seconds`.
ProgramRun runWithPassword(const TempFolder& folder, const std::string& password, const QString& program,
                           const QStringList& arguments, int seconds = 60);

// `sftp` at the URL's server, port and login with the password, with the further options,
// running the batch of commands and stopping at the first that fails.
ProgramRun runSftpBatch(const TempFolder& folder, const sl::Url& url, const std::string& password,
                        const std::string& commands, const QStringList& options = {}, int seconds = 60);

// The known-hosts lines (and comment lines) of the RSA host key the server at the address
// presents.
std::string scannedRsaHostKey(const std::string& server, const std::string& port);
// "MD5:xx:…" of the first key of the known-hosts lines; empty when there is none.
std::string md5Fingerprint(const std::string& knownHosts);

} // namespace test_support
