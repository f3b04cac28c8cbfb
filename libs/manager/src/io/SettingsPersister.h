#pragma once
// SettingsPersister: a Qt settings store chosen by place: per user, shared by all products of
// the platform, for all users of the computer, or system-wide. Keys are Latin-1 byte strings.
// Writes go through its own setValue, remove and clear, which its sync counts on: a write past
// them (a call qualified with QSettings::) would not make the next sync write.

#include "StartModes.h"

#include <QSettings>
#include <QVariant>

#include <boost/shared_ptr.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class SettingsPersister : public QSettings {
public:
    using Ptr = boost::shared_ptr<SettingsPersister>;

    // Organisation of the store shared by all products and of the application base.
    static const char* const cOrganisation;
    // The maker's company: organisation of the all-users store.
    static const char* const cCompanyName;

    SettingsPersister(QSettings::Format format, QSettings::Scope scope);
    SettingsPersister(QSettings::Format format, QSettings::Scope scope, const char* organisation,
                      const char* application);
    SettingsPersister(const char* organisation, const char* application);
    explicit SettingsPersister(const char* organisation);
    // The store in that file.
    SettingsPersister(const QString& fileName, QSettings::Format format);
    ~SettingsPersister() override;

    static Ptr createWithinQuvenalShared();
    // Both user factories open the same per-user store; the folder is not used here.
    static Ptr createUserSettingsBesideApp(const std::string& folder);
    static Ptr createUserSettingsInRegistry();
    // The all-users store below the system-scope folder; creates its folder and an empty file
    // when missing (never through a link), readable by every user and writable by its owner. A
    // link that another user than this one or root put at its name is never written through,
    // and what is no file there (a pipe) never read: the store then keeps its changes in memory
    // (createInMemoryOnly), as it does in a folder another user owns or others may write to
    // (see isRefused). Such a link put at its name later is replaced before the next write.
    // Beside another user's lock file at "<file>.lock" it reads the file and keeps its changes
    // in memory (createReadInMemory).
    static Ptr createAllUserSettings(const char* name);
    // The remote-host settings, Qt's system-scope store of the process's organisation and
    // application. Below the shared root they keep away from what the all-users store keeps
    // away from, the same way.
    static Ptr createSystemSettings();
    // A store of the all-users file of that name, as it is (a missing file is not made); Qt's
    // fallback file of the maker at the shared root is left out when it is no file (a pipe).
    static Ptr createAllUsersStore(const char* name);
    // The file of the all-users store of that name, known before a store reads it.
    static std::string allUsersFileName(const char* name);
    // A store that reads no file and whose syncs write none, as one over a file the process may
    // not write: its changes live in this process alone. It stands in for a store whose file
    // must not be used; its fileName names no file.
    static Ptr createInMemoryOnly(const std::string& refusedFile);
    // Such a store that starts with what the reader read, for a file whose write another user's
    // lock file would hold for good (logged). Every factory gives one as well, that starts with
    // what the file holds when it could be read whole, for a file whose read by Qt went wrong
    // (logged): a write would replace what Qt did not read.
    static Ptr createReadInMemory(const std::string& lockedFile, const Ptr& reader);
    // Whether this is such a store: the folder its fileName names must not be touched either.
    bool keepsInMemoryOnly() const;
    // Puts the system-scope stores below the shared root (hx::io::sharedRootDirectory).
    static void useSharedRootForSystemScope();
    // Asked with the store's file name right before each write of its changes (also a sync's at
    // the store's end), after which what lies at that name may have changed: a false answer
    // leaves the file unwritten (logged) and keeps the changes for the next sync. A store kept in
    // memory takes none.
    using WriteCheck = std::function<bool(const std::string& fileName)>;
    void checkBeforeEachWrite(WriteCheck check);

    void setValue(const std::string& key, const QVariant& value);
    void setValue(const char* key, const QVariant& value) { setValue(std::string(key), value); }
    // The key as it is, not read as Latin-1.
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void clear();
    // Writes the pending changes and reads what other processes wrote, as QSettings::sync does,
    // but returns at once when nothing was written through this store since its last sync and
    // its file is still the one seen right before it (same file, size and times): Qt's own
    // check converts the file's time to local time and waits for the file's lock while another
    // thread of this process writes it, and the configuration syncs before most of its reads.
    // A write that Qt put in place cut short (it reports no error when the disk has a little room
    // left) is undone: the file before it is put back and the changes stay for the next sync. A
    // file that could not be read (no descriptor left) is read by the next sync.
    void sync();
    // Runs the change between a sync that reads what the file holds now and one that writes
    // what it changed, while the same step of every other store of the file waits, in any
    // process: none of them writes between this read and this write, so none is written over.
    // They take turns by a lock on the empty file "<file>.change.lock" beside it, which stays.
    // A store kept in memory, or one that can open no such file, changes without it.
    void changeAlone(const std::function<void()>& change);
    // Whether changes made through it have not reached its file yet: its last sync could not
    // write them whole (a full disk, a folder that refuses writes, a store kept in memory only),
    // or none ran since. They stay in the store, and the next sync tries them again. Answered at
    // once, also while a sync runs on another thread.
    bool holdsUnwrittenChanges() const;
    bool hasValue(const std::string& key) const;
    // Each reader answers the fallback for a missing key and for a value that does not convert.
    std::string valueAsString(const std::string& key, const std::string& fallback) const;
    int32_t valueAsInt(const std::string& key, int32_t fallback) const;
    uint32_t valueAsUInt(const std::string& key, uint32_t fallback) const;
    // "true"/"false" (any case) or a whole number; anything else gives the fallback.
    bool valueAsBool(const std::string& key, bool fallback) const;

    // Keys used while it lives are relative to the group.
    class Group {
    public:
        Group(SettingsPersister& store, const std::string& name);
        ~Group();
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

    private:
        SettingsPersister& mStore;
    };

protected:
    bool event(QEvent* event) override;

private:
    // The shared root that the system-scope stores lie below, without a final "/".
    static std::string sharedRoot();
    // The store, or one kept in memory when what it holds of its own file is not what the file
    // holds, read with every read checked, while no other store of the file holds changes it
    // could not write.
    static Ptr unlessItsReadFailed(const Ptr& store);
    // What its file holds, every read checked; false when a read failed.
    bool readFileChecked(SettingsMap& entries) const;
    // A store kept in memory with the reader's values and then the entries of the file, or, while
    // another such store of the file lives, with what that one holds.
    static Ptr copiedInMemory(const std::string& file, const QSettings& reader, const SettingsMap& ownFile);
    // A store of the system-scope file of that organisation and name below the shared root.
    static Ptr createSystemScopeStore(const std::string& organisation, const std::string& name);
    static std::string systemScopeFileName(const std::string& organisation, const std::string& name);
    // Whether a store must keep away from the file: another user's link, or no regular file, lies
    // at its name, or another user's link or no folder at a folder's name on the way, or a folder
    // on the way is neither this user's nor root's or lets others write to it unless it is sticky
    // (logged).
    static bool isRefused(const std::string& fileName);
    // The check before each write of a store isRefused let through: another user's link at its
    // name is replaced by an empty file; false when the file is refused now.
    static bool clearsWayForWrite(const std::string& fileName);
    bool mayWrite();
    // Whether useSharedRootForSystemScope put the system-scope stores below the shared root.
    static bool& systemScopeInSharedRoot();
    // Device, inode, size and the modification and change times in nanoseconds; all zero for
    // a missing file.
    using FileStamp = std::array<int64_t, 5>;
    FileStamp stampOfFile();
    // The key with the groups the store is in.
    QString wholeKey(const QString& key) const;
    // Notes a write of that whole key, and with `below` of the keys under it ("" naming all),
    // which is then no value set back any more.
    void noteWrite(const QString& wholeKey, bool below);
    // Whether it is the first value set back since the last sync.
    bool noteSetBack(const QString& wholeKey, const QVariant& value);
    // With keepUnwritten false (at destruction) changes that did not reach the file are dropped.
    void sync(bool keepUnwritten);
    // Whether the store holds what its file holds after it.
    bool syncHeldLock(bool keepUnwritten);
    // Stores again the values set back that the file read last holds otherwise; whether there were any.
    bool storeWhatWasSetBack();
    // Writes the pending changes and notes whether they reached the file whole; false when a
    // file cut short was undone, whose changes then wait for the next sync.
    bool writeChecked(const FileStamp& stamp, bool keepUnwritten);
    void putBack(QSettings& own, const QByteArray& target, bool keptFile, bool hadFile, bool keepUnwritten);
    QByteArray writtenFileName() const;
    // Qt makes a store's folders 0777 and its file 0666 less the umask: the user's own stores,
    // whose file may name the socket a later start hands over to, are kept to him whatever the
    // umask, as melko.ini is. Their missing folders are made 0700 before a write, and after it
    // the file is made 0600 and its folder, when others may write to it, loses their write bits.
    void makeFoldersOwnerOnly() const;
    void keepToOwner() const;

    // Whether this is one of the user's own stores (Qt's user scope).
    const bool mOwnerOnly;
    std::mutex mSyncLock;
    QByteArray mEncodedFileName;
    // Read without the sync's lock: whoever asks another store of its file about it does not
    // wait for a sync of this one, which a home that stops answering may hold.
    std::atomic<bool> mWrittenSinceSync{false};
    bool mSyncedOnce = false;
    WriteCheck mWriteCheck;
    bool mWriteRefused = false;
    FileStamp mStampBeforeSync{};
    // Values set to what the store held, which its setValue did not write, by their whole keys:
    // another process may have stored others since the store last read its file.
    std::map<QString, QVariant> mSetBack;
};
