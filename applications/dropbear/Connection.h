#pragma once
// One client connection, run in a process of its own: the key exchange, the password login of
// the one allowed user, and one session channel whose only service is the "sftp" subsystem,
// served by OpenSSH's sftp-server with the channel as its standard input and output. Shells,
// commands, forwardings and every other login method are refused.

#include <libssh/libssh.h>

#include <string>

namespace dropbear {

struct Login {
    std::string user;
    std::string password;
};

// Serves the accepted session until the client or sftp-server ends; the process's exit code.
int serveConnection(ssh_session session, const Login& login);

} // namespace dropbear
