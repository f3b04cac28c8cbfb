#include "HostKeyFile.h"

#include "io/LengthPrefixedFields.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace dropbear {
namespace {

// A key file far larger than any RSA key is not read to the end.
constexpr std::size_t kMaxKeyFileSize = 64 * 1024;
constexpr std::size_t kFieldCount = 6;

struct BnFree {
    void operator()(BIGNUM* number) const { BN_clear_free(number); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn toNumber(const std::string& field)
{
    return Bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(field.data()), int(field.size()), nullptr));
}

// The key's numbers with the CRT values OpenSSL wants beside them.
struct RsaNumbers {
    Bn n, e, d, p, q, dmp1, dmq1, iqmp;

    bool deriveCrt()
    {
        std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), BN_CTX_free);
        Bn pMinus1(BN_dup(p.get())), qMinus1(BN_dup(q.get()));
        dmp1.reset(BN_new());
        dmq1.reset(BN_new());
        if (!context || !pMinus1 || !qMinus1 || !dmp1 || !dmq1 || !BN_sub_word(pMinus1.get(), 1) ||
            !BN_sub_word(qMinus1.get(), 1) || !BN_mod(dmp1.get(), d.get(), pMinus1.get(), context.get()) ||
            !BN_mod(dmq1.get(), d.get(), qMinus1.get(), context.get()))
            return false;
        iqmp.reset(BN_mod_inverse(nullptr, q.get(), p.get(), context.get()));
        return bool(iqmp);
    }
};

// The key as PEM text, which libssh imports; empty when OpenSSL rejects the numbers.
std::string toPem(const RsaNumbers& numbers)
{
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, numbers.n.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, numbers.e.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_D, numbers.d.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, numbers.p.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, numbers.q.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, numbers.dmp1.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, numbers.dmq1.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, numbers.iqmp.get()))
        return {};
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(builder.get()),
                                                                   OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* raw = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
        EVP_PKEY_fromdata(context.get(), &raw, EVP_PKEY_KEYPAIR, params.get()) <= 0)
        return {};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    if (!out || !PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        return {};
    char* text = nullptr;
    const long length = BIO_get_mem_data(out.get(), &text);
    return std::string(text, std::size_t(length));
}

} // namespace

ssh_key readHostKeyFile(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the host key file " + path;
        return nullptr;
    }
    std::string bytes(kMaxKeyFileSize + 1, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(std::size_t(in.gcount()));
    std::vector<std::string> fields;
    if (bytes.size() > kMaxKeyFileSize || !hx::io::splitLengthPrefixedFields(bytes, fields) ||
        fields.size() != kFieldCount || fields[0] != "ssh-rsa") {
        error = "the host key file " + path + " holds no RSA key of six fields";
        return nullptr;
    }
    RsaNumbers numbers;
    numbers.e = toNumber(fields[1]);
    numbers.n = toNumber(fields[2]);
    numbers.d = toNumber(fields[3]);
    numbers.p = toNumber(fields[4]);
    numbers.q = toNumber(fields[5]);
    // The private numbers live on only in the key.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    for (std::string& field : fields)
        OPENSSL_cleanse(field.data(), field.size());
    std::string pem;
    if (numbers.n && numbers.e && numbers.d && numbers.p && numbers.q && !BN_is_zero(numbers.p.get()) &&
        !BN_is_zero(numbers.q.get()) && numbers.deriveCrt())
        pem = toPem(numbers);
    ssh_key key = nullptr;
    if (pem.empty() || ssh_pki_import_privkey_base64(pem.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
        error = "the host key file " + path + " holds no usable RSA key";
        return nullptr;
    }
    OPENSSL_cleanse(pem.data(), pem.size());
    return key;
}

} // namespace dropbear
