#pragma once
// This installation's own RSA host key of the SFTP server: made once, at first use, from the
// system's random source and kept in the user's store (0600) in the server program's key-file
// layout: six fields, each a 32-bit big-endian length and that many bytes ("ssh-rsa", the
// public exponent, the modulus, the private exponent and the two primes).

#include "ErrorID.h"

#include <string>

namespace service::ftp {

class SftpHostKey {
public:
    static constexpr int cBits = 3072;
    static constexpr const char* cStoreName = "quvenal Data/sftp_host_key";

    // Reads the key at path, or makes one and stores it there (or keeps it for the run alone, as
    // `create` does); hx_CouldNotCreateFile when no key could be made, hx_WrongParameter for a
    // stored file of another form or one whose numbers make no RSA key.
    hx::ErrorID loadOrCreate(const std::string& path);
    // Reads the key at path; hx_FileDoesNotExists when none is stored there, hx_WrongParameter
    // for a file of another form, a link or a file of another owner, hx_AccessDenied when a
    // folder on the way may be changed by another user (hx::io::isReachedThroughOwnFolders),
    // hx_CouldNotOpenFile when the file there cannot be opened now.
    hx::ErrorID load(const std::string& path);
    // Makes a key, stores it at path and takes it; a key that cannot be stored there, or only in
    // a folder another user may change, is taken for this run alone (logged); hx_CouldNotCreateFile
    // when no key could be made. Making a key of this size takes up to a second or more: a
    // thread that a person waits for leaves it to another one.
    hx::ErrorID create(const std::string& path);
    // Makes a key and takes it for this run alone, leaving what is stored as it is.
    hx::ErrorID createForThisRun();
    // Makes the key that what `load` answered leaves to be made, as `create` or
    // `createForThisRun` does: a damaged file (hx_WrongParameter) is set aside (setAsideDamaged)
    // and a new key stored in its place, as is one where none is stored; one in a folder another
    // user may change, which is neither read nor written, or one that cannot be read now (no
    // descriptor left), which stays the key of the next start, is replaced for this run alone.
    // A loaded key (NoError) stays, and nothing is made.
    hx::ErrorID replaceAfterLoad(hx::ErrorID loaded, const std::string& path);

    // The key file's bytes; empty before a key was read or made.
    const std::string& keyFile() const { return mKeyFile; }
    // "ssh-rsa", the modulus's size in bits and the MD5 digest of the public key as 16
    // colon-separated lower-case hexadecimal pairs, blank-separated; empty without a key.
    const std::string& fingerPrint() const { return mFingerPrint; }

    // What a damaged file set aside gets after its name.
    static constexpr const char* cDamagedSuffix = ".damaged";

    // The default place: the user's store.
    static std::string defaultPath();

private:
    // Whether what `load` answered leaves a key to be made: none stored, or one for this run alone.
    static bool isToBeMade(hx::ErrorID loaded);
    // Whether what `load` answered leaves a key to be made for this run alone.
    static bool isForThisRunAlone(hx::ErrorID loaded);
    // Renames the file at path to path + cDamagedSuffix (replacing an earlier one there), so
    // that a new key can take its place while the damaged one is kept; the log names both.
    static void setAsideDamaged(const std::string& path);
    // Makes a key and takes it, storing it at *storeAt when given (as `create` says).
    hx::ErrorID make(const std::string* storeAt);
    static void store(const std::string& path, const std::string& keyFile);
    hx::ErrorID adopt(const std::string& keyFile);

    std::string mKeyFile;
    std::string mFingerPrint;
};

} // namespace service::ftp
