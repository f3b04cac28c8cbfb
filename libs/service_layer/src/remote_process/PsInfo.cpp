#include "remote_process/PsInfo.h"

#include "io/SettingsPersister.h"
#include "io/unix/OwnFolders.h"
#include "remote_process/PsInfoNotifier.h"
#include "threading/unix/UnixTools.h"
#include "tools/OsRandom.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <istream>
#include <ostream>
#include <sstream>
#include <unistd.h>

namespace service {

namespace {

std::string psInfoCanonical(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The path a process was started from. The kernel names a program file replaced since (as an
// update replaces it) "<path> (deleted)": the process still runs that program.
std::string psInfoExecutable(long pid)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof(target) - 1);
    if (length <= 0)
        return std::string();
    std::string path(target, static_cast<size_t>(length));
    static const std::string replaced = " (deleted)";
    if (path.size() > replaced.size() && path.compare(path.size() - replaced.size(), replaced.size(), replaced) == 0)
        path.resize(path.size() - replaced.size());
    return path;
}

} // namespace

PsFinishMode psFinishModeFrom(const std::string& text, PsFinishMode unparsable, PsFinishMode forEmpty)
{
    if (text.empty())
        return forEmpty;
    std::istringstream in(text);
    PsFinishMode mode = unparsable;
    if (!(in >> mode))
        return unparsable;
    return mode;
}

PsInfo PsInfo::create(const std::string& uid)
{
    PsInfo info;
    info.uid = uid;
    return info;
}

PsInfo PsInfo::create(const std::string& uid, int64_t pid, const std::string& path, const std::string& host,
                      const sl::Url& local_url, PsFinishMode finish, const std::string& creator, const Pairs& custom)
{
    PsInfo info;
    info.uid = uid;
    info.pid = pid;
    info.path = path;
    info.host = host;
    info.local_url = local_url;
    info.finish = finish;
    info.creator = creator;
    info.custom = custom;
    return info;
}

PsInfo PsInfo::createFrom(SettingsPersister& settings, const std::string& uid)
{
    PsInfo info;
    info.read(settings, uid);
    return info;
}

std::string PsInfo::createToken()
{
    unsigned char bytes[16];
    hx::OsRandom::fill(bytes, sizeof bytes);
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += digits[byte >> 4];
        token += digits[byte & 0xF];
    }
    return token;
}

PsInfo::Store PsInfo::openStore()
{
    Store store(new SettingsPersister(QSettings::IniFormat, QSettings::UserScope, SettingsPersister::cCompanyName,
                                      "melko"));
    // Made 0600 before the first write: the store keeps a file's mode when it replaces it.
    const QFileInfo file(store->fileName());
    // Its folders 0700 whatever the umask: Qt's make would leave them open to all under 000.
    hx::io::OwnFolders::makeMissingPrivate(QFile::encodeName(file.absolutePath()).toStdString());
    const QByteArray name = QFile::encodeName(file.absoluteFilePath());
    const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        ::fchmod(descriptor, 0600);
        ::close(descriptor);
    }
    return store;
}

std::string PsInfo::group() const
{
    return std::string(cGroup) + "/" + uid + "/";
}

std::string PsInfo::entryPath(const std::string& key) const
{
    return group() + key;
}

void PsInfo::read(SettingsPersister& settings, const std::string& ofUid)
{
    uid = ofUid;
    read(settings);
}

void PsInfo::read(SettingsPersister& settings)
{
    pid = settings.valueAsUInt(entryPath("pid"), 0);
    creator = settings.valueAsString(entryPath("creator"), std::string());
    if (settings.hasValue(entryPath("custom")))
        customFromXml(settings.valueAsString(entryPath("custom"), std::string()), custom);
    path = settings.valueAsString(entryPath("path"), std::string());
    host = settings.valueAsString(entryPath("host"), std::string());
    finish = psFinishModeFrom(settings.valueAsString(entryPath("finish"), std::string()), ByRequest, ByRequest);
    local_url = sl::Url(settings.valueAsString(entryPath("local_url"), std::string()));
    token = settings.valueAsString(entryPath("token"), std::string());
}

void PsInfo::write(SettingsPersister& settings) const
{
    std::ostringstream finishName;
    finishName << finish;
    settings.setValue(entryPath("pid"), static_cast<uint32_t>(pid));
    settings.setValue(entryPath("creator"), QString::fromStdString(creator));
    settings.setValue(entryPath("custom"), QString::fromStdString(customAsXml(custom)));
    settings.setValue(entryPath("path"), QString::fromStdString(path));
    settings.setValue(entryPath("host"), QString::fromStdString(host));
    settings.setValue(entryPath("finish"), QString::fromStdString(finishName.str()));
    settings.setValue(entryPath("local_url"), QString::fromStdString(local_url.toString()));
    settings.setValue(entryPath("token"), QString::fromStdString(token));
    settings.sync();
}

void PsInfo::remove(SettingsPersister& settings) const
{
    {
        SettingsPersister::Group record(settings, std::string(cGroup) + "/" + uid);
        settings.remove(QString());
    }
    settings.sync();
}

void PsInfo::writeAndNotify(SettingsPersister& settings, PsInfoNotifier& notifier) const
{
    write(settings);
    notifier.notifySessionWide();
}

void PsInfo::removeAndNotify(SettingsPersister& settings, PsInfoNotifier& notifier) const
{
    remove(settings);
    notifier.notifySessionWide();
}

namespace {

// Each scan holds a shared lock on the store's ".read.lock" companion while its copy lives, so a
// scan that gets the lock alone knows that the copies beside the store are no scan's: a scan
// killed on its way left them, and it removes them first. A copy is made under the shared lock
// only, after any such removal. The shared lock is not waited for: a scan stopped in the moment
// it holds the lock alone would hold every other scan of this user, which then reads the store
// itself.
class CopyLock {
public:
    explicit CopyLock(const std::string& store)
        : mFd(::open((store + ".read.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600))
    {
    }
    ~CopyLock()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    CopyLock(const CopyLock&) = delete;
    CopyLock& operator=(const CopyLock&) = delete;

    bool takeAlone() const { return mFd >= 0 && ::flock(mFd, LOCK_EX | LOCK_NB) == 0; }
    bool share() const
    {
        int taken = -1;
        while (mFd >= 0 && (taken = ::flock(mFd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
        }
        return taken == 0;
    }

private:
    int mFd;
};

// A scan's copy lives for the moment of its read; an older client takes no lock, so only a copy
// older than this is one that no scan reads.
constexpr time_t cLeftCopyAge = 60;

// The regular files of this user named "<store>.read-" and six more characters, as mkstemp
// makes them, last written more than a minute ago.
void removeLeftCopies(const std::string& store)
{
    const time_t before = ::time(nullptr) - cLeftCopyAge;
    const std::string::size_type slash = store.rfind('/');
    const std::string folderName = slash == std::string::npos ? "." : store.substr(0, slash + 1);
    const std::string start = store.substr(slash == std::string::npos ? 0 : slash + 1) + ".read-";
    DIR* folder = ::opendir(folderName.c_str());
    if (!folder)
        return;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        struct stat info {};
        if (name.size() == start.size() + 6 && name.compare(0, start.size(), start) == 0 &&
            ::fstatat(::dirfd(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid() && info.st_mtime < before)
            ::unlinkat(::dirfd(folder), name.c_str(), 0);
    }
    ::closedir(folder);
}

// A copy of a file's current bytes beside it, as private as a store (0600), removed when it
// goes; empty when it could not be made or the file could not be read whole. Named by mkstemp:
// the first QTemporaryFile name of a process seeds Qt's global random generator, which the
// start's main thread would wait for.
class PrivateCopy {
public:
    explicit PrivateCopy(const QString& original) : mLock(QFile::encodeName(original).toStdString())
    {
        const std::string store = QFile::encodeName(original).toStdString();
        if (mLock.takeAlone())
            removeLeftCopies(store);
        QFile file(original);
        if (!mLock.share() || !file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        // A failed read leaves a part of the bytes, or none, which are no copy of the store.
        if (file.error() != QFileDevice::NoError)
            return;
        std::string pattern = store + ".read-XXXXXX";
        if (hx::threading::unix_tools::generateTemporaryWithGivenContent(pattern.data(), bytes.constData(),
                                                                         static_cast<size_t>(bytes.size()))
            == hx::NoError)
            mName = std::move(pattern);
    }
    ~PrivateCopy()
    {
        if (!mName.empty())
            ::unlink(mName.c_str());
    }
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    bool made() const { return !mName.empty(); }
    QString name() const { return QFile::decodeName(mName.c_str()); }

private:
    const CopyLock mLock;
    std::string mName;
};

} // namespace

// Qt keeps one parsed copy of a settings file per process and reads the file again only when
// its size or time differ from what it noted. A read that overlaps another process's
// replacement of the file can note the new size and time with the old contents, and would then
// miss every record written since until the file changes again. The records are therefore read
// from a private copy of the file's current bytes.
std::set<PsInfo> PsInfo::findPsInfos(SettingsPersister& settings)
{
    settings.sync();
    const PrivateCopy copy(settings.fileName());
    if (!copy.made())
        return readPsInfos(settings);
    SettingsPersister current(copy.name(), QSettings::IniFormat);
    return readPsInfos(current);
}

std::set<PsInfo> PsInfo::readPsInfos(SettingsPersister& settings)
{
    QStringList uids;
    {
        SettingsPersister::Group records(settings, cGroup);
        uids = settings.childGroups();
    }
    std::set<PsInfo> found;
    for (const QString& name : uids)
        found.insert(createFrom(settings, name.toUtf8().toStdString()));
    return found;
}

bool PsInfo::isRunning() const
{
    if (pid <= 0 || host.empty())
        return false;
    const std::string running = psInfoExecutable(pid);
    return !running.empty() && running == psInfoCanonical(host);
}

std::string PsInfo::customAsXml(const Pairs& custom)
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.writeStartElement("custom");
    for (const auto& [key, value] : custom) {
        writer.writeStartElement("pair");
        writer.writeAttribute("key", QString::fromStdString(key));
        writer.writeAttribute("value", QString::fromStdString(value));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    return text.toStdString();
}

bool PsInfo::customFromXml(const std::string& text, Pairs& custom)
{
    QXmlStreamReader reader(QString::fromStdString(text));
    Pairs read;
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("custom"))
        return false;
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("pair"))
            return false;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (!attributes.hasAttribute("key") || !attributes.hasAttribute("value"))
            return false;
        read.emplace_back(attributes.value("key").toString().toStdString(),
                          attributes.value("value").toString().toStdString());
        reader.skipCurrentElement();
    }
    if (reader.hasError())
        return false;
    custom = std::move(read);
    return true;
}

bool PsInfo::operator==(const PsInfo& other) const
{
    return uid == other.uid && pid == other.pid && finish == other.finish && creator == other.creator &&
           custom == other.custom && path == other.path && host == other.host && local_url.equals(other.local_url) &&
           token == other.token;
}

} // namespace service
