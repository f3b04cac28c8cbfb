#include "io/SettingsPersister.h"

#include "io/Path.h"
#include "io/unix/OwnFolders.h"
#include "io/unix/RegularFile.h"
#include "io/unix/SyncFolder.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>


const char* const SettingsPersister::cOrganisation = "quvenal Software (melko)";
const char* const SettingsPersister::cCompanyName = "quvenal Software";

namespace {

// The folder of the stores kept in memory, where no file can ever be.
constexpr char cInMemoryFolder[] = "/dev/null/";

QString latin1(const std::string& key)
{
    return QString::fromLatin1(key.data(), static_cast<int>(key.size()));
}

// The stored whole number when it lies in [low, high], the same whether the value was just
// set or read back as text from the file; otherwise the fallback.
qlonglong wholeNumber(const QVariant& stored, qlonglong low, qlonglong high, qlonglong fallback)
{
    bool ok = false;
    qlonglong number = stored.toLongLong(&ok);
    return ok && number >= low && number <= high ? number : fallback;
}

// Leaves the groups a store is in for its own lifetime, in which keys are whole, and enters them
// again at its end.
class OutsideGroups {
public:
    explicit OutsideGroups(QSettings& store) : mStore(store)
    {
        while (!store.group().isEmpty()) {
            const QString inner = store.group();
            store.endGroup();
            mGroups.prepend(store.group().isEmpty() ? inner : inner.mid(store.group().size() + 1));
        }
    }
    ~OutsideGroups()
    {
        for (const QString& name : mGroups)
            mStore.beginGroup(name);
    }
    OutsideGroups(const OutsideGroups&) = delete;
    OutsideGroups& operator=(const OutsideGroups&) = delete;

private:
    QSettings& mStore;
    QStringList mGroups;
};

// The lock that the changes of a store's file take turns by, held for its lifetime: a lock on
// the open companion file, whoever made it, so other users of an all-users store may open it
// to read. What is no regular file at the name (a pipe) is not used; without it no lock is held.
class ChangeLock {
public:
    explicit ChangeLock(const QByteArray& name)
        : mDescriptor(name.isEmpty() ? -1
                                     : ::open(name.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                              0644))
    {
        struct stat facts {};
        if (mDescriptor < 0 || ::fstat(mDescriptor, &facts) != 0 || !S_ISREG(facts.st_mode))
            return;
        while (::flock(mDescriptor, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~ChangeLock()
    {
        if (mDescriptor >= 0)
            ::close(mDescriptor);
    }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

private:
    const int mDescriptor;
};

// Whether the stored value already is the new one. A value read back from an ini file is
// text, whatever type it was written with, so a plain value counts as held when its text is.
bool holdsAlready(const QVariant& stored, const QVariant& value)
{
    if (stored.userType() == value.userType())
        return stored == value;
    switch (value.type()) {
    case QVariant::Bool:
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
        return stored.type() == QVariant::String && stored.toString() == value.toString();
    default:
        return false;
    }
}

// The lines Qt's ini writer gives these keys: one per key (it escapes line ends in keys and
// values), a header per section (the part of a key before its first '/', or none) and an empty
// line between two sections.
int iniLinesOf(const QStringList& keys)
{
    QSet<QString> sections;
    for (const QString& key : keys) {
        const int slash = key.indexOf(QLatin1Char('/'));
        sections.insert(slash < 0 ? QString() : key.left(slash));
    }
    return sections.isEmpty() ? 0 : keys.size() + 2 * sections.size() - 1;
}

// Whether the file holds that many whole lines and nothing after them; its inode in `inode`.
bool holdsWholeLines(const QByteArray& file, int lines, ino_t& inode)
{
    const int descriptor = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0) {
        if (descriptor >= 0)
            ::close(descriptor);
        return false;
    }
    inode = info.st_ino;
    int found = 0;
    char last = '\n';
    char buffer[16384];
    ssize_t got = 0;
    while ((got = ::read(descriptor, buffer, sizeof buffer)) > 0) {
        found += static_cast<int>(std::count(buffer, buffer + got, '\n'));
        last = buffer[got - 1];
    }
    ::close(descriptor);
    return got == 0 && found == lines && last == '\n';
}

// Whether the file cannot be opened for a read now for want of descriptors or memory: in such a
// moment Qt's read of a store's file fails, and the store then holds none of what the file keeps.
// A file that cannot be opened for another reason (no right to read it, a socket at the name)
// stays so, and Qt's reading it again at every sync would change nothing.
bool lacksResourcesToRead(const QByteArray& file)
{
    const int descriptor = ::open(file.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0) {
        ::close(descriptor);
        return false;
    }
    return errno == EMFILE || errno == ENFILE || errno == ENOMEM;
}

// Qt reads a store's files when it makes the store: a pipe there would hold that read until
// someone writes to it, and a device (a link to /dev/zero) would never end it. A missing file,
// or a link that leads nowhere, reads as empty.
bool isNoFileToRead(const std::string& fileName)
{
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// The file's bytes, every read checked: false when a read of the opened file failed. A file that
// cannot be opened, or is no file, reads as empty, as Qt reads it: Qt then writes nothing over it.
// It is opened as Qt opens it, after a look that keeps a pipe from holding the open.
bool readChecked(const QByteArray& file, QByteArray& contents)
{
    contents.clear();
    struct stat named {};
    if (::stat(file.constData(), &named) != 0 || !S_ISREG(named.st_mode))
        return true;
    const int descriptor = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return true;
    struct stat info {};
    bool whole = ::fstat(descriptor, &info) == 0;
    char buffer[16384];
    while (whole && S_ISREG(info.st_mode)) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got > 0)
            contents.append(buffer, static_cast<int>(got));
        else if (got == 0)
            break;
        else
            whole = errno == EINTR;
    }
    ::close(descriptor);
    return whole;
}

bool writeWhole(int descriptor, const QByteArray& text)
{
    for (int done = 0; done < text.size();) {
        const ssize_t put = ::write(descriptor, text.constData() + done, static_cast<size_t>(text.size() - done));
        if (put < 0 && errno != EINTR)
            return false;
        done += put > 0 ? static_cast<int>(put) : 0;
    }
    return true;
}

QSettings::SettingsMap entriesOf(const QSettings& store)
{
    QSettings::SettingsMap entries;
    for (const QString& key : store.allKeys())
        entries.insert(key, store.value(key));
    return entries;
}

// Qt's reading of that text, from a file in memory that it opens through /proc. Qt keeps what it
// read of a file by its name and takes a file of the same name, size and time for the one it read,
// so each such file gets a time of its own.
bool readAsSettings(const QByteArray& text, QSettings::Format format, QSettings::SettingsMap& entries)
{
    static std::atomic<long> made{0};
    const int memory = ::memfd_create("settings-check", MFD_CLOEXEC);
    if (memory < 0)
        return false;
    const timespec own{++made, 0};
    const timespec times[2] = {own, own};
    const bool written = writeWhole(memory, text) && ::futimens(memory, times) == 0;
    if (written)
        entries = entriesOf(QSettings(QStringLiteral("/proc/self/fd/%1").arg(memory), format));
    ::close(memory);
    return written;
}

// A link that does not resolve is left alone, not followed to make the file it names.
void createWithoutFollowingLinks(const std::string& fileName)
{
    const int descriptor = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor >= 0)
        ::close(descriptor);
}

bool isLinkOfAnotherUser(const std::string& fileName)
{
    struct stat named {};
    return ::lstat(fileName.c_str(), &named) == 0 && S_ISLNK(named.st_mode) && named.st_uid != ::geteuid() &&
           named.st_uid != 0;
}

// Qt writes a store's file under the lock file beside it ("<file>.lock") and waits for good while
// one lies there that this process may neither open nor take away: another user's, which he may
// put in a store's folder that lets all add names (a sticky one).
bool isLockedByAnotherUser(const std::string& fileName)
{
    struct stat lock {};
    return ::lstat((fileName + ".lock").c_str(), &lock) == 0 && lock.st_uid != ::geteuid();
}

// Earlier versions made the folder of the store's organisation 0755 in a windowed start, and Qt
// made it 0777 less the umask before that, so the folder an update finds may still let every
// local user list what the store keeps: it is the product's own and becomes the user's alone. A
// folder of another name, where a link of the user's own leads the file or that a store of no
// application shares with other programs (the configuration folder itself), keeps its mode.
bool isOrganisationFolder(const QSettings& store, const std::string& folder)
{
    const QString organisation = store.organizationName();
    return !organisation.isEmpty() && !store.applicationName().isEmpty() &&
           folder.substr(folder.rfind('/') + 1) == QFile::encodeName(organisation).toStdString();
}

// The stores of each file that live in this process: Qt shares what it holds of a file among
// all stores of its name. A store is known here until its end has written, and never held: what
// is asked of the stores of a file is answered under the lock that their ends wait for, without
// waiting for a sync of theirs, so that no store of another file waits for one. So a store
// ends with its last holder, on that one's thread, never on a thread that only opened another
// store of its file: Qt lets go of what it keeps for a thread with the last object made there,
// and where it took that thread for its main one (a process with no Qt application on its main
// thread), it drops what it keeps for the ending thread too, which is then never freed.
class LivingStores {
public:
    void add(SettingsPersister& store)
    {
        const std::lock_guard<std::mutex> guard(mLock);
        mStores[nameOf(store)].push_back(&store);
    }

    void remove(const SettingsPersister& store)
    {
        const std::lock_guard<std::mutex> guard(mLock);
        const auto file = mStores.find(nameOf(store));
        if (file == mStores.end())
            return;
        std::vector<SettingsPersister*>& stores = file->second;
        stores.erase(std::remove(stores.begin(), stores.end(), &store), stores.end());
        if (stores.empty())
            mStores.erase(file);
    }

    std::size_t countOf(const std::string& file)
    {
        const std::lock_guard<std::mutex> guard(mLock);
        const auto found = mStores.find(file);
        return found == mStores.end() ? 0 : found->second.size();
    }

    bool anyHoldsUnwrittenChanges(const std::string& file)
    {
        const std::lock_guard<std::mutex> guard(mLock);
        const auto found = mStores.find(file);
        return found != mStores.end() &&
               std::any_of(found->second.begin(), found->second.end(),
                           [](SettingsPersister* store) { return store->holdsUnwrittenChanges(); });
    }

private:
    static std::string nameOf(const SettingsPersister& store) { return store.fileName().toUtf8().toStdString(); }

    std::mutex mLock;
    std::map<std::string, std::vector<SettingsPersister*>> mStores;
};

// The stores opened on their own files, by their names. Never destroyed: a store that another
// object ends at the process's exit still leaves it.
LivingStores& storesOpened()
{
    static LivingStores& stores = *new LivingStores;
    return stores;
}

// The stores kept in memory, by their names.
LivingStores& storesInMemory()
{
    static LivingStores& stores = *new LivingStores;
    return stores;
}

} // namespace

SettingsPersister::SettingsPersister(QSettings::Format format, QSettings::Scope scope)
    : QSettings(format, scope, QCoreApplication::organizationName(), QCoreApplication::applicationName()),
      mOwnerOnly(scope == QSettings::UserScope)
{
}

SettingsPersister::SettingsPersister(QSettings::Format format, QSettings::Scope scope, const char* organisation,
                                     const char* application)
    : QSettings(format, scope, QString::fromUtf8(organisation), QString::fromUtf8(application)),
      mOwnerOnly(scope == QSettings::UserScope)
{
}

SettingsPersister::SettingsPersister(const char* organisation, const char* application)
    : QSettings(QString::fromUtf8(organisation), QString::fromUtf8(application)), mOwnerOnly(true)
{
}

SettingsPersister::SettingsPersister(const char* organisation)
    : QSettings(QString::fromUtf8(organisation)), mOwnerOnly(true)
{
}

SettingsPersister::SettingsPersister(const QString& fileName, QSettings::Format format)
    : QSettings(fileName, format), mOwnerOnly(false)
{
}

// Qt would write what is left at its destruction without the check of a sync. The store leaves
// the stores known after its last write, which holds no lock of theirs: a store of its file
// opened meanwhile still learns of changes it could not write. One asked about there is whole
// until the question is answered.
SettingsPersister::~SettingsPersister()
{
    if (mWrittenSinceSync || !mSetBack.empty())
        sync(false);
    storesOpened().remove(*this);
    storesInMemory().remove(*this);
}

// Qt's deferred write, which a write posts, takes the same way as a sync.
bool SettingsPersister::event(QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest)
        return QSettings::event(event);
    sync();
    return true;
}

SettingsPersister::Ptr SettingsPersister::createWithinQuvenalShared()
{
    return unlessItsReadFailed(Ptr(new SettingsPersister(QSettings::NativeFormat, QSettings::UserScope, cOrganisation,
                                                         quvenal::cMelkoSharedConfiguration)));
}

SettingsPersister::Ptr SettingsPersister::createUserSettingsBesideApp(const std::string&)
{
    return createUserSettingsInRegistry();
}

SettingsPersister::Ptr SettingsPersister::createUserSettingsInRegistry()
{
    return unlessItsReadFailed(Ptr(new SettingsPersister(QSettings::IniFormat, QSettings::UserScope)));
}

SettingsPersister::Ptr SettingsPersister::createAllUserSettings(const char* name)
{
    const std::string fileName = allUsersFileName(name);
    if (isRefused(fileName))
        return createInMemoryOnly(fileName);
    if (isLockedByAnotherUser(fileName))
        return createReadInMemory(fileName, createAllUsersStore(name));
    Ptr store = createAllUsersStore(name);
    store->checkBeforeEachWrite(clearsWayForWrite);
    if (!hx::io::Path(fileName, true).existsAsFileOrFolder()) {
        hx::io::CreatePath(fileName, true);
        createWithoutFollowingLinks(fileName);
    }
    hx::io::allowRdWrAccessByEverybody(fileName, true);
    hx::io::allowRdWrAccessByEverybody(hx::io::Path(fileName, true).GetDirectory(), false);
    return store;
}

// Below the shared root the remote-host settings get the all-users store's guards; in Qt's own
// system folder only root may put anything.
SettingsPersister::Ptr SettingsPersister::createSystemSettings()
{
    if (!systemScopeInSharedRoot())
        return unlessItsReadFailed(Ptr(new SettingsPersister(QSettings::IniFormat, QSettings::SystemScope)));
    const std::string organisation = QCoreApplication::organizationName().toUtf8().toStdString();
    const std::string application = QCoreApplication::applicationName().toUtf8().toStdString();
    const std::string fileName = systemScopeFileName(organisation, application);
    if (isRefused(fileName))
        return createInMemoryOnly(fileName);
    if (isLockedByAnotherUser(fileName))
        return createReadInMemory(fileName, createSystemScopeStore(organisation, application));
    Ptr store = createSystemScopeStore(organisation, application);
    store->checkBeforeEachWrite(clearsWayForWrite);
    return store;
}

void SettingsPersister::useSharedRootForSystemScope()
{
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(sharedRoot()));
    systemScopeInSharedRoot() = true;
}

std::string SettingsPersister::allUsersFileName(const char* name)
{
    return systemScopeFileName(cCompanyName, name);
}

SettingsPersister::Ptr SettingsPersister::createAllUsersStore(const char* name)
{
    return createSystemScopeStore(cCompanyName, name);
}

// Qt also reads the organisation's file at the shared root, which is no store's own and which
// anyone who may write there may have put there: a store is made without it when it is no file.
// The shared root comes from the environment: the files below it are named escaped.
SettingsPersister::Ptr SettingsPersister::createSystemScopeStore(const std::string& organisation,
                                                                 const std::string& name)
{
    const std::string organisationsFile = sharedRoot() + "/" + organisation + ".ini";
    if (!isNoFileToRead(organisationsFile))
        return unlessItsReadFailed(Ptr(new SettingsPersister(QSettings::IniFormat, QSettings::SystemScope,
                                                             organisation.c_str(), name.c_str())));
    hx::FullLog(hx::LogError) << "'" << hx::printableText(organisationsFile) << "' is no file: it is not read"
                              << std::endl;
    return unlessItsReadFailed(Ptr(new SettingsPersister(QString::fromStdString(systemScopeFileName(organisation, name)),
                                                         QSettings::IniFormat)));
}

std::string SettingsPersister::systemScopeFileName(const std::string& organisation, const std::string& name)
{
    return sharedRoot() + "/" + organisation + "/" + name + ".ini";
}

// Whoever may write the shared root could lead the store's writes, through a link at its name or
// at a folder's on the way, into any file or folder of this user's, and whoever else may write a
// folder on the way could put such a link there after this look (see resolveThroughOwnFolders).
bool SettingsPersister::isRefused(const std::string& fileName)
{
    if (hx::io::resolveThroughOwnFolders(fileName) && !isNoFileToRead(fileName))
        return false;
    hx::FullLog(hx::LogError) << "the settings '" << hx::printableText(fileName)
                              << "' are a link of another user or no file, or are reached through one or through a "
                                 "folder others may write to: changes are kept in memory only"
                              << std::endl;
    return true;
}

// In a sticky folder another user may still take the store's name while it is free: his link
// there is taken away, never followed, and a file made in its place.
bool SettingsPersister::clearsWayForWrite(const std::string& fileName)
{
    if (!hx::io::isReachedThroughOwnFolders(fileName))
        return false;
    if (isLinkOfAnotherUser(fileName) && ::unlink(fileName.c_str()) == 0)
        createWithoutFollowingLinks(fileName);
    return hx::io::resolveThroughOwnFolders(fileName) && !isNoFileToRead(fileName);
}

// A store kept in memory writes nothing, so there is nothing to check.
void SettingsPersister::checkBeforeEachWrite(WriteCheck check)
{
    if (keepsInMemoryOnly())
        return;
    std::lock_guard<std::mutex> lock(mSyncLock);
    mWriteCheck = std::move(check);
}

// Logged once for each run of refused writes, as every sync of the store tries again.
bool SettingsPersister::mayWrite()
{
    const bool allowed = !mWriteCheck || mWriteCheck(fileName().toUtf8().toStdString());
    if (!allowed && !mWriteRefused)
        hx::FullLog(hx::LogError) << "the settings '" << hx::printableText(fileName().toUtf8().toStdString())
                                  << "' are no longer reached as when they were opened: changes are kept in memory "
                                     "only"
                                  << std::endl;
    mWriteRefused = !allowed;
    return allowed;
}

bool& SettingsPersister::systemScopeInSharedRoot()
{
    static bool pointed = false;
    return pointed;
}

// Nothing can ever be made below /dev/null, so Qt keeps the store's changes in memory, as for
// any file it may not write. Qt keeps them by the name, which is the refused file's whole path
// escaped into one: files of one name in two folders (the user's store and the remote host's
// settings) keep apart.
SettingsPersister::Ptr SettingsPersister::createInMemoryOnly(const std::string& refusedFile)
{
    const QString path = QFileInfo(QString::fromStdString(refusedFile)).absoluteFilePath();
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(path));
    Ptr store(new SettingsPersister(QLatin1String(cInMemoryFolder) + name, QSettings::IniFormat));
    storesInMemory().add(*store);
    return store;
}

SettingsPersister::Ptr SettingsPersister::createReadInMemory(const std::string& lockedFile, const Ptr& reader)
{
    hx::FullLog(hx::LogError) << "the settings '" << hx::printableText(lockedFile)
                              << "' are locked by another user's lock file, which would hold every write: they are "
                                 "read, and changes are kept in memory only"
                              << std::endl;
    return copiedInMemory(lockedFile, *reader, {});
}

// Qt's read of a file takes no lock: the values are copied as read, not as changes to write.
// Stores kept in memory for the same file share what they hold, as Qt keeps it by their name for
// as long as one of them lives: only the first is filled, so that a later one does not set the
// run's changes back.
SettingsPersister::Ptr SettingsPersister::copiedInMemory(const std::string& file, const QSettings& reader,
                                                         const SettingsMap& ownFile)
{
    static std::mutex filling;
    const std::lock_guard<std::mutex> guard(filling);
    Ptr store = createInMemoryOnly(file);
    if (storesInMemory().countOf(store->fileName().toUtf8().toStdString()) > 1)
        return store;
    for (const QString& key : reader.allKeys())
        store->QSettings::setValue(key, reader.value(key));
    for (auto entry = ownFile.cbegin(); entry != ownFile.cend(); ++entry)
        store->QSettings::setValue(entry.key(), entry.value());
    return store;
}

// Qt takes a read of a store's file that fails (a disk error, a network home that stops
// answering) for an empty file, keeps no status of it and reads the file again only once its
// size or time changed: a write would then replace the stored keys by the new ones alone. So the
// file is read once more, every read checked, and what Qt makes of those bytes compared with what
// the store holds of it. Holding this store's own file alone, a second look reads the file again
// when another process has replaced it meanwhile. While another store of the file holds changes
// it could not write (a full disk), what Qt holds of the file holds them too: there is nothing to
// compare, and the read was checked when that store was opened.
SettingsPersister::Ptr SettingsPersister::unlessItsReadFailed(const Ptr& store)
{
    const QString file = store->fileName();
    const std::string name = file.toUtf8().toStdString();
    SettingsMap read;
    bool trusted = storesOpened().anyHoldsUnwrittenChanges(name);
    for (int look = 0; look < 2 && !trusted; ++look) {
        const SettingsMap held = entriesOf(QSettings(file, store->format()));
        trusted = store->readFileChecked(read) && read == held;
    }
    if (trusted) {
        storesOpened().add(*store);
        return store;
    }
    hx::FullLog(hx::LogError) << "the settings '" << hx::printableText(name)
                              << "' could not be read whole: changes are kept in memory only" << std::endl;
    return copiedInMemory(name, *store, read);
}

bool SettingsPersister::readFileChecked(SettingsMap& entries) const
{
    entries.clear();
    QByteArray text;
    return readChecked(QFile::encodeName(fileName()), text) &&
           (text.isEmpty() || readAsSettings(text, format(), entries));
}

bool SettingsPersister::keepsInMemoryOnly() const
{
    return fileName().startsWith(QLatin1String(cInMemoryFolder));
}

std::string SettingsPersister::sharedRoot()
{
    return hx::io::Path(hx::io::sharedRootDirectory(), false).GetCanonicalPath_wo_Separator();
}

// A key set to the value it holds is not written: the next sync then has nothing to write and
// does not rewrite and flush the file to disk, which a start would otherwise wait for. It is
// only noted, as the value held may be older than the file, and the sync stores it after all
// when what it reads there differs.
void SettingsPersister::setValue(const std::string& key, const QVariant& value)
{
    setValue(latin1(key), value);
}

void SettingsPersister::setValue(const QString& key, const QVariant& value)
{
    if (contains(key) && holdsAlready(QSettings::value(key), value)) {
        // Stored by the deferred write as a written value is, not at some later sync that would
        // put it over a value another process stored after it.
        if (noteSetBack(wholeKey(key), value))
            QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest));
        return;
    }
    noteWrite(wholeKey(key), false);
    QSettings::setValue(key, value);
}

void SettingsPersister::remove(const QString& key)
{
    noteWrite(wholeKey(key), true);
    QSettings::remove(key);
}

void SettingsPersister::clear()
{
    noteWrite(QString(), true);
    QSettings::clear();
}

QString SettingsPersister::wholeKey(const QString& key) const
{
    return group().isEmpty() ? key : key.isEmpty() ? group() : group() + QLatin1Char('/') + key;
}

void SettingsPersister::noteWrite(const QString& wholeKey, bool below)
{
    std::lock_guard<std::mutex> lock(mSyncLock);
    mWrittenSinceSync = true;
    if (below && wholeKey.isEmpty()) {
        mSetBack.clear();
        return;
    }
    mSetBack.erase(wholeKey);
    if (!below)
        return;
    const QString inner = wholeKey + QLatin1Char('/');
    for (auto entry = mSetBack.lower_bound(inner); entry != mSetBack.end() && entry->first.startsWith(inner);)
        entry = mSetBack.erase(entry);
}

bool SettingsPersister::noteSetBack(const QString& wholeKey, const QVariant& value)
{
    std::lock_guard<std::mutex> lock(mSyncLock);
    const bool first = mSetBack.empty();
    mSetBack[wholeKey] = value;
    return first;
}

bool SettingsPersister::holdsUnwrittenChanges() const
{
    return mWrittenSinceSync;
}

// The stamp is taken before Qt reads the file: a change another process makes while Qt reads
// then still differs from it at the next sync.
void SettingsPersister::sync()
{
    sync(true);
}

// The user's own store may not have its folder yet, which the lock's file needs.
void SettingsPersister::changeAlone(const std::function<void()>& change)
{
    const bool inMemory = keepsInMemoryOnly();
    if (!inMemory)
        makeFoldersOwnerOnly();
    const ChangeLock turn(inMemory ? QByteArray() : writtenFileName() + ".change.lock");
    sync();
    change();
    sync();
}

void SettingsPersister::sync(bool keepUnwritten)
{
    std::lock_guard<std::mutex> lock(mSyncLock);
    if (syncHeldLock(keepUnwritten) && storeWhatWasSetBack())
        syncHeldLock(keepUnwritten);
}

bool SettingsPersister::syncHeldLock(bool keepUnwritten)
{
    // Qt's sync would write the changes too, through whatever now lies at the name.
    if (mWrittenSinceSync && !mayWrite())
        return false;
    const FileStamp stamp = stampOfFile();
    if (mSyncedOnce && !mWrittenSinceSync && stamp == mStampBeforeSync)
        return true;
    mSyncedOnce = true;
    mStampBeforeSync = stamp;
    if (mWrittenSinceSync)
        makeFoldersOwnerOnly();
    const bool written = !mWrittenSinceSync || writeChecked(stamp, keepUnwritten);
    // A file that Qt could not read for want of descriptors is read at the next sync, though it
    // has not changed since. Qt's status does not tell: once a read failed it stays AccessError
    // for the rest of the store's life, through later good reads too. So the store opens the
    // file itself, before Qt's read as well as after it, as descriptors may come back in between;
    // a shortage that begins and ends within Qt's read goes unseen.
    const bool hasFile = stamp != FileStamp{};
    const bool unreadBefore = written && hasFile && lacksResourcesToRead(mEncodedFileName);
    if (written)
        QSettings::sync();
    if (unreadBefore || (hasFile && lacksResourcesToRead(mEncodedFileName)))
        mSyncedOnce = false;
    keepToOwner();
    return written && mSyncedOnce;
}

bool SettingsPersister::storeWhatWasSetBack()
{
    const OutsideGroups wholeKeys(*this);
    bool stored = false;
    for (const auto& entry : mSetBack) {
        if (contains(entry.first) && holdsAlready(QSettings::value(entry.first), entry.second))
            continue;
        QSettings::setValue(entry.first, entry.second);
        stored = true;
    }
    mSetBack.clear();
    mWrittenSinceSync = mWrittenSinceSync || stored;
    return stored;
}

void SettingsPersister::makeFoldersOwnerOnly() const
{
    if (mOwnerOnly)
        hx::io::OwnFolders::makeMissingPrivate(QFile::encodeName(QFileInfo(fileName()).absolutePath()).toStdString());
}

void SettingsPersister::keepToOwner() const
{
    if (!mOwnerOnly)
        return;
    const std::string file = writtenFileName().toStdString();
    const std::string folder = file.substr(0, file.rfind('/'));
    for (const std::string& path : {file, folder}) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        struct stat facts {};
        if (::fstat(descriptor, &facts) == 0 && facts.st_uid == ::geteuid()) {
            if (S_ISREG(facts.st_mode) && (facts.st_mode & 077) != 0)
                ::fchmod(descriptor, facts.st_mode & 0700);
            else if (S_ISDIR(facts.st_mode) && isOrganisationFolder(*this, folder) && (facts.st_mode & 077) != 0)
                ::fchmod(descriptor, facts.st_mode & 0700);
            else if (S_ISDIR(facts.st_mode) && !hx::io::isOwnFolder(facts))
                ::fchmod(descriptor, facts.st_mode & ~mode_t(022));
        }
        ::close(descriptor);
    }
}

// A file Qt put in place is read back: its ini writer buffers the last part of the text until
// its commit, which ignores a failed flush, so on a disk with a little room left it puts a file
// cut short in place and reports no error. The file before is kept under a link beside it,
// which needs no room, and put back when the new one is not whole.
bool SettingsPersister::writeChecked(const FileStamp& stamp, bool keepUnwritten)
{
    const QByteArray target = writtenFileName();
    const QByteArray kept = target + ".before-sync";
    ::unlink(kept.constData());
    const bool hadFile = stamp != FileStamp{};
    const bool keptFile = hadFile && ::link(target.constData(), kept.constData()) == 0;
    // The link changes the file's change time: what Qt writes is told apart from the file after it.
    const FileStamp beforeWrite = keptFile ? stampOfFile() : stamp;
    // It sees this store's own file alone, not those Qt falls back to. Qt holds the pending
    // changes per file for all stores of it in the process, and the construction writes them.
    QSettings own(fileName(), format());
    bool whole = true;
    bool undone = false;
    ino_t written = 0;
    if (own.status() != QSettings::NoError) {
        // Qt could make no lock or temporary file, or could not commit, and keeps the changes;
        // the store's own sync still reads what others wrote meanwhile, as before.
        // (With a file not read as ini Qt writes it anew and reports that.)
        whole = stampOfFile() != beforeWrite;
    } else if (stampOfFile() != beforeWrite && !holdsWholeLines(mEncodedFileName, iniLinesOf(own.allKeys()), written) &&
               static_cast<ino_t>(stampOfFile()[1]) == written) {
        // (A file another process put in place meanwhile, another inode, is left alone.)
        putBack(own, target, keptFile, hadFile, keepUnwritten);
        whole = false;
        undone = true;
    }
    if (keptFile)
        ::unlink(kept.constData());
    // Qt syncs the new file's text but not its folder: a power loss in the seconds after the
    // rename could bring the file before back, though the new values (a computer's secret) are
    // already in use elsewhere.
    if (whole && stampOfFile() != beforeWrite)
        hx::io::syncFolderOf(target.toStdString());
    mWrittenSinceSync = !whole;
    return !undone || !keepUnwritten;
}

// Qt takes the cut file as written and forgets the changes: what the store's state holds unlike
// the file put back becomes pending again for the next sync to write. The rest is not, so that a
// value another process stores before that sync stays.
void SettingsPersister::putBack(QSettings& own, const QByteArray& target, bool keptFile, bool hadFile,
                                bool keepUnwritten)
{
    std::vector<std::pair<QString, QVariant>> state;
    for (const QString& key : own.allKeys())
        state.emplace_back(key, own.value(key));
    const QByteArray kept = target + ".before-sync";
    const bool undone = keptFile ? ::rename(kept.constData(), target.constData()) == 0
                                 : !hadFile && ::unlink(target.constData()) == 0;
    // Qt's rename of the cut file is no more on the disk than the undoing: a power loss soon
    // after could bring the cut file back.
    if (undone)
        hx::io::syncFolderOf(target.toStdString());
    if (!keepUnwritten)
        return;
    own.sync();
    const OutsideGroups wholeKeys(*this);
    QSet<QString> held;
    for (const auto& entry : state) {
        held.insert(entry.first);
        if (!contains(entry.first) || !holdsAlready(QSettings::value(entry.first), entry.second))
            QSettings::setValue(entry.first, entry.second);
    }
    for (const QString& key : allKeys())
        if (!held.contains(key))
            QSettings::remove(key);
}

// Qt's save file writes through the links on the way to the file they name, also to one that
// does not exist yet, and writes the name itself beyond 127 links: the file kept and put back is
// that one, never a link of the person's.
QByteArray SettingsPersister::writtenFileName() const
{
    QFileInfo file(fileName());
    int depth = 128;
    while (--depth > 0 && file.isSymLink())
        file.setFile(file.symLinkTarget());
    return QFile::encodeName(depth > 0 ? file.filePath() : fileName());
}

SettingsPersister::FileStamp SettingsPersister::stampOfFile()
{
    if (mEncodedFileName.isEmpty())
        mEncodedFileName = QFile::encodeName(fileName());
    struct stat info {};
    if (::stat(mEncodedFileName.constData(), &info) != 0)
        return FileStamp{};
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    return FileStamp{static_cast<int64_t>(info.st_dev), static_cast<int64_t>(info.st_ino),
                     static_cast<int64_t>(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

bool SettingsPersister::hasValue(const std::string& key) const
{
    return contains(latin1(key));
}

std::string SettingsPersister::valueAsString(const std::string& key, const std::string& fallback) const
{
    QVariant stored = value(latin1(key));
    if (!stored.isValid() || !stored.canConvert<QString>())
        return fallback;
    return stored.toString().toUtf8().toStdString();
}

int32_t SettingsPersister::valueAsInt(const std::string& key, int32_t fallback) const
{
    return static_cast<int32_t>(wholeNumber(value(latin1(key)), INT32_MIN, INT32_MAX, fallback));
}

uint32_t SettingsPersister::valueAsUInt(const std::string& key, uint32_t fallback) const
{
    return static_cast<uint32_t>(wholeNumber(value(latin1(key)), 0, UINT32_MAX, fallback));
}

bool SettingsPersister::valueAsBool(const std::string& key, bool fallback) const
{
    QVariant stored = value(latin1(key));
    if (stored.type() == QVariant::Bool)
        return stored.toBool();
    QString text = stored.toString().trimmed().toLower();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    bool ok = false;
    qlonglong number = text.toLongLong(&ok);
    return ok ? number != 0 : fallback;
}

SettingsPersister::Group::Group(SettingsPersister& store, const std::string& name) : mStore(store)
{
    mStore.beginGroup(latin1(name));
}

SettingsPersister::Group::~Group()
{
    mStore.endGroup();
}
