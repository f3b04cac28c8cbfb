#include "transport/CACertStore.h"

#include "SerializationLifetime.h"
#include "io/Path.h"
#include "io/unix/RegularFile.h"
#include "io/unix/WriteAll.h"
#include "log/FullLog.h"
#include "transport/CACertificates.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace sl {
namespace {

std::mutex gLock;
bool mCertificatesInitialized = false;
std::string mCertificatesFileName;
std::string gOperatorRootFile;
std::string gFolder;

constexpr const char* kLogSite = "libs/serialization/src/transport/CACertStore";

// The whole file when it is a regular file of at most cMaxRootFileSize bytes; the size is
// checked before anything is read, so a FIFO or a device is never read from.
bool readBounded(const std::string& path, std::string& text)
{
    const int fd = hx::io::openRegularFollowingLinks(path, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat facts {};
    bool ok = ::fstat(fd, &facts) == 0 && static_cast<uint64_t>(facts.st_size) <= CACertStore::cMaxRootFileSize;
    if (ok) {
        // One byte more than allowed shows a file that grew since fstat.
        text.resize(CACertStore::cMaxRootFileSize + 1);
        size_t done = 0;
        while (ok && done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            done += static_cast<size_t>(n);
        }
        text.resize(done);
        ok = ok && done <= CACertStore::cMaxRootFileSize;
    }
    ::close(fd);
    return ok;
}

bool readsCertificate(const std::string& path, std::string& text)
{
    return readBounded(path, text) && text.find("-----BEGIN CERTIFICATE-----") != std::string::npos;
}

// The operator's root as PEM text, or empty with a log line.
std::string operatorRoot(const std::string& path)
{
    std::string text;
    if (!readsCertificate(path, text)) {
        hx::FullLog(hx::LogError).site(kLogSite, __LINE__) << "operator root certificate not usable: " << path;
        return std::string();
    }
    if (text.back() != '\n')
        text += '\n';
    return text;
}

} // namespace

std::string CACertStore::bundleText()
{
    std::string text = cGlobalSignRootCA;
    if (!gOperatorRootFile.empty())
        text += operatorRoot(gOperatorRootFile);
    return text;
}

bool CACertStore::writeBundle(std::string& name)
{
    const std::string folder = gFolder.empty() ? hx::io::Path::GetPrivateTempDirectory() : gFolder + "/";
    if (folder.empty())
        return false;
    std::string pattern = folder + "XXXXXX.tmp";
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0)
        return false;
    const bool written = hx::io::writeAll(fd, bundleText());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(pattern.c_str());
        return false;
    }
    name = pattern;
    return true;
}

bool CACertStore::getCAFileName(std::string& name)
{
    std::lock_guard<std::mutex> hold(gLock);
    if (mCertificatesInitialized) {
        name = mCertificatesFileName;
        return true;
    }
    if (!writeBundle(name))
        return false;
    mCertificatesFileName = name;
    mCertificatesInitialized = true;
    getSerializationLifetimeEvent().connect(&CACertStore::onShutdown);
    return true;
}

void CACertStore::onShutdown(hx::LAYER_LIFETIME phase)
{
    std::string name;
    {
        std::lock_guard<std::mutex> hold(gLock);
        if (phase != hx::LAYER_RELEASING || !mCertificatesInitialized)
            return;
        name.swap(mCertificatesFileName);
        mCertificatesInitialized = false;
    }
    ::unlink(name.c_str());
}

void CACertStore::setOperatorRootCertificateFile(const std::string& path)
{
    std::string written;
    {
        std::lock_guard<std::mutex> hold(gLock);
        if (path == gOperatorRootFile)
            return;
        gOperatorRootFile = path;
        // The file written so far lacks the new root (or holds the old one).
        if (mCertificatesInitialized)
            written.swap(mCertificatesFileName);
        mCertificatesInitialized = false;
    }
    if (!written.empty())
        ::unlink(written.c_str());
}

std::string CACertStore::operatorRootCertificateFile()
{
    std::lock_guard<std::mutex> hold(gLock);
    return gOperatorRootFile;
}

std::string CACertStore::operatorRootText()
{
    std::lock_guard<std::mutex> hold(gLock);
    return gOperatorRootFile.empty() ? std::string() : operatorRoot(gOperatorRootFile);
}

bool CACertStore::takesOperatorRoot(const std::string& path)
{
    std::string text;
    return readsCertificate(path, text);
}

void CACertStore::setFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> hold(gLock);
    gFolder = folder;
}

} // namespace sl
