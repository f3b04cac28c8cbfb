#pragma once
// The server's RSA host key from its key file: six fields, each a 32-bit big-endian length and
// that many bytes: "ssh-rsa", the public exponent, the modulus, the private exponent and the
// two primes.

#include <libssh/libssh.h>

#include <string>

namespace dropbear {

// The key for libssh, or null with the reason in `error`.
ssh_key readHostKeyFile(const std::string& path, std::string& error);

} // namespace dropbear
