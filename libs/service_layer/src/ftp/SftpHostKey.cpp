#include "ftp/SftpHostKey.h"

#include "ftp/PrivateFile.h"
#include "io/LengthPrefixedFields.h"
#include "io/Path.h"
#include "io/unix/OwnFolders.h"
#include "io/unix/RegularFile.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace service::ftp {
namespace {

constexpr const char* kKeyType = "ssh-rsa";
constexpr std::size_t kMaxKeyFileSize = 64 * 1024;
constexpr std::size_t kFieldCount = 6;

struct BnFree {
    void operator()(BIGNUM* number) const { BN_clear_free(number); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

void appendField(std::string& out, const std::string& bytes)
{
    const auto length = std::uint32_t(bytes.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((length >> shift) & 0xff));
    out += bytes;
}

// The number as an SSH mpint's bytes: big-endian, with a leading zero when the top bit is set.
std::string mpintBytes(const BIGNUM* number)
{
    std::string bytes(std::size_t(BN_num_bytes(number)), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    if (!bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 0x80))
        bytes.insert(bytes.begin(), '\0');
    return bytes;
}

// The public part of a key file: the type, exponent and modulus fields with their lengths.
std::size_t publicPartLength(const std::vector<std::string>& fields)
{
    return 3 * 4 + fields[0].size() + fields[1].size() + fields[2].size();
}

std::string md5Colons(const std::string& bytes)
{
    unsigned char digest[MD5_DIGEST_LENGTH];
    EVP_Digest(bytes.data(), bytes.size(), digest, nullptr, EVP_md5(), nullptr);
    std::string text;
    char pair[4];
    for (unsigned char byte : digest) {
        std::snprintf(pair, sizeof pair, text.empty() ? "%02x" : ":%02x", byte);
        text += pair;
    }
    return text;
}

Bn toNumber(const std::string& field)
{
    return Bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(field.data()), int(field.size()), nullptr));
}

// Whether a prime less one is a modulus the product of the exponents is one modulo.
bool isPrimeTheExponentsFit(const BIGNUM* prime, const BIGNUM* dTimesE, BN_CTX* context)
{
    const Bn primeLessOne(BN_dup(prime)), rest(BN_new());
    return primeLessOne && rest && BN_sub_word(primeLessOne.get(), 1) &&
           BN_mod(rest.get(), dTimesE, primeLessOne.get(), context) && BN_is_one(rest.get());
}

// Whether the numbers of a key file make one RSA key: a byte that a disk error changed in any
// of them leaves the layout whole, and the server program would then refuse the key or
// sign with a wrong one at every start. The modulus is the product of the primes, and the
// private exponent inverts the public one modulo each prime less one. The server program's
// reader needs the second prime invertible modulo the first (which two equal primes are not),
// and the crypto library refuses a public exponent of one. No primality test: the load comes
// before the first window, a test of a host key's two primes took 85 ms of it, and no damage
// makes two other factors that pass these checks.
bool numbersHoldTogether(const std::vector<std::string>& fields)
{
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), BN_CTX_free);
    const Bn e = toNumber(fields[1]), n = toNumber(fields[2]), d = toNumber(fields[3]), p = toNumber(fields[4]),
             q = toNumber(fields[5]);
    const Bn product(BN_new()), dTimesE(BN_new());
    if (!context || !e || !n || !d || !p || !q || !product || !dTimesE || BN_is_one(e.get()) ||
        !BN_mul(product.get(), p.get(), q.get(), context.get()) || BN_cmp(product.get(), n.get()) != 0 ||
        !Bn(BN_mod_inverse(nullptr, q.get(), p.get(), context.get())) ||
        !BN_mul(dTimesE.get(), d.get(), e.get(), context.get()))
        return false;
    return isPrimeTheExponentsFit(p.get(), dTimesE.get(), context.get()) &&
           isPrimeTheExponentsFit(q.get(), dTimesE.get(), context.get());
}

Bn numberParameter(const EVP_PKEY* key, const char* name)
{
    BIGNUM* number = nullptr;
    EVP_PKEY_get_bn_param(key, name, &number);
    return Bn(number);
}

// The crypto library tears itself down when the process ends, under a key that another thread
// may still be making (a second or more): the end of the process waits for the keys being made
// and stored, and refuses the ones asked for after it began. The library's teardown is
// registered before that wait, so it runs after it.
class KeysBeingMade {
public:
    static KeysBeingMade& instance()
    {
        // Never destroyed: a thread may still count a key while the process ends.
        static KeysBeingMade* const keys = new KeysBeingMade;
        return *keys;
    }
    // False once the end of the process has begun: it waits only for the keys already being
    // made, and the crypto library may be gone after that.
    bool begin()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (mEnding)
            return false;
        ++mCount;
        return true;
    }
    void end()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (--mCount == 0)
            mNoneLeft.notify_all();
    }

private:
    // Only a full initialisation registers the teardown (a call without options returns early);
    // reading the configuration is one that the key's making does anyway.
    KeysBeingMade()
    {
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
        std::atexit([] { instance().waitUntilNoneLeft(); });
    }
    void waitUntilNoneLeft()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mEnding = true;
        mNoneLeft.wait(lock, [this] { return mCount == 0; });
    }

    std::mutex mMutex;
    std::condition_variable mNoneLeft;
    int mCount = 0;
    bool mEnding = false;
};

class KeyBeingMade {
public:
    KeyBeingMade() : mBegun(KeysBeingMade::instance().begin()) {}
    ~KeyBeingMade()
    {
        if (mBegun)
            KeysBeingMade::instance().end();
    }
    // A key asked for while the process ends is not made.
    bool begun() const { return mBegun; }

private:
    const bool mBegun;
};

// A fresh key in the key-file layout; empty when OpenSSL fails.
std::string generateKeyFile()
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(unsigned(SftpHostKey::cBits)), EVP_PKEY_free);
    if (!key)
        return {};
    const char* names[] = {OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_D,
                           OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2};
    std::string keyFile;
    appendField(keyFile, kKeyType);
    for (const char* name : names) {
        const Bn number = numberParameter(key.get(), name);
        if (!number)
            return {};
        std::string bytes = mpintBytes(number.get());
        appendField(keyFile, bytes);
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
    return keyFile;
}

// A key file that is there but cannot be taken now: it stays, and the run makes a key of its own.
hx::ErrorID unreadableNow(const std::string& path, int error)
{
    hx::FullLog(hx::LogError) << "The SFTP host key file " << hx::printableText(path) << " cannot be read ("
                              << std::strerror(error) << "): a key is made for this run alone";
    return hx::hx_CouldNotOpenFile;
}

// Reads at most one byte more than a key file may have. A link at the name, or a file of another
// owner (planted where he could write, say in a home handed on by "su"), is no key of this
// user's: its private half may be known to someone else. NoError, hx_FileDoesNotExists when
// nothing is stored there, hx_WrongParameter for such a file, hx_CouldNotOpenFile when what is
// there cannot be opened or read now (no descriptor left, no right to read it, a disk error): a
// read that fails says nothing of the key, which may be whole. The key's place lies below the
// home the environment names, so the lines about it name it escaped.
hx::ErrorID readSmallFile(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int error = errno;
    if (fd < 0 && error == ELOOP) {
        hx::FullLog(hx::LogError) << "The SFTP host key file " << hx::printableText(path) << " is a link";
        return hx::hx_WrongParameter;
    }
    if (fd < 0 && (error == ENOENT || error == ENOTDIR))
        return hx::hx_FileDoesNotExists;
    if (fd < 0)
        return unreadableNow(path, error);
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_uid != ::geteuid()) {
        ::close(fd);
        hx::FullLog(hx::LogError) << "The SFTP host key file " << hx::printableText(path)
                                  << " is no file of this user's";
        return hx::hx_WrongParameter;
    }
    bytes.resize(kMaxKeyFileSize + 1);
    std::size_t got = 0;
    int failure = 0;
    while (got < bytes.size()) {
        const ssize_t part = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0)
            failure = errno;
        if (part <= 0)
            break;
        got += std::size_t(part);
    }
    ::close(fd);
    bytes.resize(got);
    return failure ? unreadableNow(path, failure) : hx::NoError;
}

} // namespace

std::string SftpHostKey::defaultPath()
{
    return hx::io::Path::mApplicationStorageDirectory + cStoreName;
}

bool SftpHostKey::isToBeMade(hx::ErrorID loaded)
{
    return loaded == hx::hx_FileDoesNotExists || isForThisRunAlone(loaded);
}

bool SftpHostKey::isForThisRunAlone(hx::ErrorID loaded)
{
    return loaded == hx::hx_AccessDenied || loaded == hx::hx_CouldNotOpenFile;
}

hx::ErrorID SftpHostKey::loadOrCreate(const std::string& path)
{
    const hx::ErrorID stored = load(path);
    return isToBeMade(stored) ? replaceAfterLoad(stored, path) : stored;
}

hx::ErrorID SftpHostKey::replaceAfterLoad(hx::ErrorID loaded, const std::string& path)
{
    if (loaded == hx::hx_WrongParameter)
        setAsideDamaged(path);
    else if (!isToBeMade(loaded))
        return loaded;
    return isForThisRunAlone(loaded) ? createForThisRun() : create(path);
}

hx::ErrorID SftpHostKey::load(const std::string& path)
{
    // (No folder on the way, ENOTDIR, is no place to store a key: one is made for the run.)
    if (!hx::io::isReachedThroughOwnFolders(path) && errno != ENOTDIR) {
        hx::FullLog(hx::LogError) << "The SFTP host key's folder " << hx::printableText(path.substr(0, path.rfind('/')))
                                  << " may be changed by another user";
        return hx::hx_AccessDenied;
    }
    std::string stored;
    const hx::ErrorID read = readSmallFile(path, stored);
    const hx::ErrorID taken = read == hx::NoError ? adopt(stored) : read;
    OPENSSL_cleanse(stored.data(), stored.size());
    return taken;
}

void SftpHostKey::setAsideDamaged(const std::string& path)
{
    const std::string aside = path + cDamagedSuffix;
    if (::rename(path.c_str(), aside.c_str()) == 0)
        hx::FullLog(hx::LogError) << "The damaged SFTP host key file is kept as " << hx::printableText(aside)
                                  << "; a new key is made";
    else
        hx::FullLog(hx::LogError) << "The damaged SFTP host key file " << hx::printableText(path)
                                  << " cannot be set aside (" << std::strerror(errno) << "); a new key is made";
}

hx::ErrorID SftpHostKey::create(const std::string& path)
{
    return make(&path);
}

hx::ErrorID SftpHostKey::createForThisRun()
{
    return make(nullptr);
}

hx::ErrorID SftpHostKey::make(const std::string* storeAt)
{
    const KeyBeingMade making; // until it is stored
    if (!making.begun())
        return hx::hx_CouldNotCreateFile;
    std::string created = generateKeyFile();
    if (created.empty())
        return hx::hx_CouldNotCreateFile;
    if (storeAt)
        store(*storeAt, created);
    const hx::ErrorID taken = adopt(created);
    OPENSSL_cleanse(created.data(), created.size());
    return taken;
}

void SftpHostKey::store(const std::string& path, const std::string& keyFile)
{
    // A folder another user may change could lead the new key to where he reads it.
    const std::string folder = path.substr(0, path.rfind('/'));
    const bool placed = (folder.empty() || hx::io::OwnFolders::makePrivate(folder) || errno == EEXIST) &&
                        hx::io::isReachedThroughOwnFolders(path);
    // Supporters learn the key from the published fingerprint each time: one that finds no place
    // (a full or read-only home, a moment without descriptors) still serves this run, whose file
    // transfer would otherwise stay off until the next start; that start makes and stores another.
    if (!placed || !writeContentToFile(path, keyFile))
        hx::FullLog(hx::LogError) << "Could not store the SFTP host key at " << hx::printableText(path)
                                  << ": it serves this run only";
}

hx::ErrorID SftpHostKey::adopt(const std::string& keyFile)
{
    std::vector<std::string> fields;
    const bool sixFields = keyFile.size() <= kMaxKeyFileSize && hx::io::splitLengthPrefixedFields(keyFile, fields) &&
                           fields.size() == kFieldCount && fields[0] == kKeyType;
    const bool oneKey = sixFields && numbersHoldTogether(fields);
    if (oneKey) {
        const Bn modulus = toNumber(fields[2]);
        mKeyFile = keyFile;
        mFingerPrint = std::string(kKeyType) + " " + std::to_string(modulus ? BN_num_bits(modulus.get()) : 0) + " " +
                       md5Colons(keyFile.substr(0, publicPartLength(fields)));
    }
    for (auto& field : fields)
        OPENSSL_cleanse(field.data(), field.size());
    if (!sixFields)
        hx::FullLog(hx::LogError) << "The SFTP host key file holds no RSA key of six fields";
    else if (!oneKey)
        hx::FullLog(hx::LogError) << "The SFTP host key file's numbers make no RSA key";
    return oneKey ? hx::NoError : hx::hx_WrongParameter;
}

} // namespace service::ftp
