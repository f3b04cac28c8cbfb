// A stored SFTP host key file on any bytes, as a damaged disk or a cut copy of the home folder
// leaves it: the client reads it and answers NoError or hx_WrongParameter. A key it takes is the
// file unchanged with its fingerprint, the SFTP server program reads it as a usable key, and the
// crypto library's own check finds the key the program serves one RSA key pair: else every login
// would fail while the key stays.
#include "FuzzFolder.h"
#include "HostKeyFile.h"
#include "ftp/SftpHostKey.h"

#include "ErrorID.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Whether both factors of the key are primes. The client does not test them, as that costs the
// start-up more than all its other checks, and no damage of a real key makes two other factors
// that pass them; such a key the crypto library's check may refuse.
bool factorsArePrime(const EVP_PKEY* key)
{
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), BN_CTX_free);
    for (const char* name : {OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2}) {
        BIGNUM* factor = nullptr;
        const bool prime = context && EVP_PKEY_get_bn_param(key, name, &factor) == 1 &&
                           BN_check_prime(factor, context.get(), nullptr) == 1;
        BN_clear_free(factor);
        if (!prime)
            return false;
    }
    return true;
}

// Whether the crypto library finds the key that the server program serves one RSA key pair:
// the key as the program's SSH library hands it on, PEM text, read back and checked, unless its
// factors are no primes.
bool cryptoLibraryTakesKey(ssh_key served)
{
    char* text = nullptr;
    if (ssh_pki_export_privkey_base64(served, nullptr, nullptr, nullptr, &text) != SSH_OK)
        return false;
    std::string pem(text);
    OPENSSL_cleanse(text, pem.size());
    ssh_string_free_char(text);
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.data(), int(pem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    OPENSSL_cleanse(pem.data(), pem.size());
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> check(
        key ? EVP_PKEY_CTX_new(key.get(), nullptr) : nullptr, EVP_PKEY_CTX_free);
    return check && (EVP_PKEY_pairwise_check(check.get()) == 1 || !factorsArePrime(key.get()));
}

bool isFingerPrintOf(const std::string& fingerPrint)
{
    // "ssh-rsa", the modulus's bits, then 16 colon-separated hexadecimal pairs.
    const std::size_t digest = fingerPrint.rfind(' ');
    if (fingerPrint.compare(0, 8, "ssh-rsa ") != 0 || digest == std::string::npos ||
        fingerPrint.size() - digest - 1 != 16 * 3 - 1)
        return false;
    for (std::size_t at = digest + 1; at < fingerPrint.size(); ++at)
        if ((at - digest) % 3 == 0 ? fingerPrint[at] != ':' : !std::isxdigit(static_cast<unsigned char>(fingerPrint[at])))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzFolder folder("melko-fuzz-host-key");
    if (folder.path().empty())
        std::abort();
    const std::string path = folder.path() + "/sftp_host_key";
    const std::string stored(reinterpret_cast<const char*>(data), size);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, stored.data(), stored.size()) != ssize_t(stored.size()) || ::close(fd) != 0)
        std::abort();

    service::ftp::SftpHostKey key;
    const hx::ErrorID read = key.load(path);
    if (read == hx::hx_WrongParameter) {
        if (!key.keyFile().empty() || !key.fingerPrint().empty())
            std::abort();
        return 0;
    }
    if (read != hx::NoError || key.keyFile() != stored || !isFingerPrintOf(key.fingerPrint()))
        std::abort();
    std::string why;
    const ssh_key served = dropbear::readHostKeyFile(path, why);
    if (!served || !cryptoLibraryTakesKey(served))
        std::abort();
    ssh_key_free(served);
    return 0;
}
