#pragma once
// Salted password hashes for the access passwords: a stored password is the pair (hash, salt),
// the hash being the lower-case hexadecimal MD5 of password and salt, the salt eight characters
// from "!" to "|". Settings stores and the server's company defaults keep this pair, so its form
// is fixed. Every operation is class-wide and keeps no state; salts and random passwords come
// from the OS random source. Callable on any thread.

#include "service/Service.h"

#include <string>
#include <utility>

namespace service {

class SecurityService : public Service {
public:
    static constexpr const char* cTypeName = "SecurityService";
    using Pair = std::pair<std::string, std::string>; // (hash, salt)

    // A new salt and the hash of password and salt.
    static Pair encryptPswd(const std::string& password);
    // The hash of password and salt, and the salt unchanged (an empty salt stays empty).
    static Pair encryptPswd(const std::string& password, const std::string& salt);
    // Hashed with the stored pair's salt, or with a new salt when that is empty: setting the
    // same password again gives the stored pair.
    static Pair encryptPswd(const std::string& password, const Pair& stored);
    // The pair of a random password that is discarded at once: nothing verifies against it.
    static Pair randomPswd();
    // Whether the password hashed with the stored salt gives the stored pair; the hashes are
    // compared in constant time.
    static bool verifyPswd(const Pair& stored, const std::string& password);
};

} // namespace service
