#pragma once
// hx::io::Path: a file-system path split into a prefix ("/" or empty) and components, each
// component keeping its trailing separator except possibly the last one of a file path. The
// path caches what the file system says about it until the next change of its text.

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <QString>

#include <boost/function.hpp>

#include <cstdint>
#include <ctime>
#include <deque>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>

namespace hx::mem {
class MemoryAtomList;
}

namespace hx::io {

class Icon;

enum Attribute : uint32_t {
    ATTRIBUTE_EXISTS = 0x001,
    ATTRIBUTE_FILE = 0x002,
    ATTRIBUTE_DIRECTORY = 0x004,
    ATTRIBUTE_READONLY = 0x010,
    ATTRIBUTE_EXECUTABLE = 0x020,
    ATTRIBUTE_ACCESS_ALL = 0x200,
};

// Bits of the copy and move operations.
enum CopyMoveFlags : uint32_t {
    CMF_NONE = 0,
    CMF_NO_OVERWRITE = 0x2,
};

enum class Notify : int32_t { Changed = 0 };

// Observer of a path whose modification time changed between two refreshes.
class NotifyInterface {
public:
    virtual ~NotifyInterface() = default;
    virtual void onChange(Notify what) = 0;
};

class Path {
public:
    enum CMP_PROPERTIES : uint32_t {
        CMP_NAME = 0x01,
        CMP_PATH = 0x02,
        CMP_SIZE = 0x04,
        CMP_MODIFICATION_DATE = 0x08,
        CMP_CREATION_DATE = 0x10,
        CMP_VERSION = 0x20,
    };

    struct ScanResult {
        uint32_t folders = 0;
        uint32_t files = 0;
        uint64_t bytes = 0;
        uint32_t attributesSet = 0;     // ATTRIBUTE_READONLY: some entry is read-only
        uint32_t attributesCleared = 0; // ATTRIBUTE_READONLY: some entry is writable
    };
    using ScanCallback = bool (*)(void* user, const ScanResult& result, bool finished);

    struct Progress {
        uint64_t total = 0;
        uint64_t done = 0;
    };
    using ProgressCallback = bool (*)(void* user, const Progress& progress, ErrorID result, bool finished);

    Path();
    explicit Path(const std::string& text, bool isFile = false);
    Path(const Path& other);
    Path& operator=(const Path& other);
    ~Path();

    void Set(const std::string& text, bool isFile);
    // Byte form: one byte for the file flag, then the path with a 32-bit length.
    void serialize(mem::MemoryAtomList& buffer) const;
    ErrorID deserialize(mem::MemoryAtomList& buffer);
    void init();
    void invalidateCache();
    // The file's icon, made on first request and kept until the path changes.
    SmartPtr<Icon> GetIcon();

    // Text forms.
    std::string getPath() const;
    std::string GetCanonicalPath() const;
    std::string GetCanonicalPath_wo_Separator() const;
    std::string GetOSIndependentName_with_Separator() const;
    std::string GetOSIndependentName_wo_Separator() const;
    std::string GetDirectory() const;
    std::string GetFile() const;
    std::string GetFile_woEnding() const;
    std::string GetEnding() const;
    std::string back() const;
    bool isUNC() const;
    bool isFile() const { return mIsFile; }
    bool isAbsolute() const { return mIsAbsolute; }
    size_t componentCount() const { return mComponents.size(); }

    // Component operations.
    std::string PopBack();
    void AppendDir(const std::string& name, bool isFile = false);
    void AppendPath(const Path& other);
    void SetFile(const std::string& name);
    Path GetParent() const;
    ErrorID GetRelativePathTo(const Path& target, std::string& out) const;
    bool CheckPathFormat() const;

    // Attribute cache (refreshed on demand).
    uint32_t getAttributes();
    const struct tm& getModificationDate();
    const struct tm& getCreationDate();
    int64_t Length();
    bool existsAsFileOrFolder() { return (getAttributes() & (ATTRIBUTE_FILE | ATTRIBUTE_DIRECTORY)) != 0; }
    ErrorID setAttributes(uint32_t attributes);
    ErrorID setModificationDate(const struct tm& utc);

    // File-system operations.
    // Makes the folder, or a file's folder, and the missing folders before it; refused when
    // another user's link, or no folder, lies on the way (or at the folder's own name), or a
    // folder another user may swap (see resolveKeptFromOthers).
    ErrorID CreatePath();
    ErrorID CreatePathWithNetConnect() { return CreatePath(); }
    ErrorID Remove(int* count, int depth = 0);
    ErrorID ListDirectory(std::deque<std::string>& names);
    ErrorID scanDirectory(ScanCallback callback, void* user, uint64_t intervalMs);
    bool fileEquals(const std::string& other, uint32_t properties);
    ErrorID MoveToTrash();

    void registerNotify(NotifyInterface* observer, Notify what);
    void unregisterNotify(NotifyInterface* observer);

    // Standard folders, filled once by Init; folder values end with "/".
    static std::string mUserDirectory;
    static std::string mDesktopDirectory;
    static std::string mDocumentsDirectory;
    static std::string mRecentDocumentsDirectory;
    static std::string mApplicationStorageDirectory;
    static std::string mLocalApplicationStorageDirectory;
    static std::string mCommonApplicationStorageDirectory;
    static std::string mTempDirectory;
    static std::string mInternetCacheDirectory;
    static std::string mApplicationDirectory;
    static std::string mProcessPathWithName;
    static std::string mCommandLine;
    static std::string mCommandLineArgs;
    static std::string mLogFileName;

    static void Init();
    static void Exit();
    static const std::string& GetSeparatorChars();
    static ErrorID ListRootDirectories(std::deque<std::string>& roots);

    static Path GetWorkingDirectory();
    // A fresh name in the process's private temporary folder (see GetPrivateTempDirectory), or
    // in the temporary folder when that cannot be made; create it with O_EXCL.
    static std::string GetTemporaryFileName();
    static bool GetTemporaryFileName(std::string& out);
    static std::string GetTemporaryPathName();
    // A folder only this process's user may enter (0700, made with mkdtemp on first use as
    // "melko-<process id>-XXXXXX" in the temporary folder, removed by Exit or else at exit;
    // see ProcessFolders); empty when it cannot be made.
    static std::string GetPrivateTempDirectory();
    static void setLogFileName(const std::string& name);
    static std::string StripFinalSeparator(const std::string& text);
    static bool CheckPathFormat(const std::string& text);
    static void removeAsterixWildcardFromPathEnd(std::string& text);
    static bool FileEqualsWildcard(const std::string& text, const std::string& pattern);

    // Copy or move one file (move: also a folder); the target comes first.
    static ErrorID copyFile(const char* target, const char* source, ProgressCallback callback, void* user,
                            uint32_t flags);
    static ErrorID moveFile(const char* target, const char* source, ProgressCallback callback, void* user,
                            uint32_t flags);

private:
    friend std::ostream& operator<<(std::ostream& os, const Path& path);

    void refreshFlags();
    void refreshIfNeeded();
    void tryNotify();
    void dropCache();
    // CreatePath's making, once the way is checked.
    ErrorID createFolders();
    // Gives the last component its separator before something is appended behind it.
    void sealLastComponent();
    // The canonical prefix and components (a relative path resolved against the working folder).
    std::pair<std::string, std::deque<std::string>> canonicalParts() const;

    std::string mPrefix;
    std::deque<std::string> mComponents;
    bool mIsAbsolute = false;
    bool mIsFile = false;
    bool mAttributesValid = false;
    int64_t mSize = 0;
    SmartPtr<Icon> mIcon;
    uint32_t mAttributes = 0;
    struct tm mModificationDate {};
    struct tm mNotifiedModificationDate {};
    struct tm mCreationDate {};
    mutable threading::CreateLockableType<std::map<NotifyInterface*, Notify>> mNotifyList;
};

std::ostream& operator<<(std::ostream& os, const Path& path);

// The folder shared by all users, ending with "/": $MELKO_SHARED_ROOT when set, otherwise
// /var/lib/melko.
std::string sharedRootDirectory();

// The user's home folder, without a final separator: $HOME when it names a folder of this
// user's own (hx::io::isUsersOwnBaseFolder), else, with a log line, the one the user database
// names, else the private runtime folder; never one that is empty, relative or another user's.
std::string homeFolder();

// Sets HOME to homeFolder() where it named none or another one, and drops the XDG base
// folders that are relative or another user's (hx::io::dropForeignBaseFolders) and a TMPDIR
// another user may change (hx::io::dropForeignTemporaryFolder), so that Qt's
// settings store, the programs started later and the product's own files agree on one home of
// this user's; drops as well the files and folders of another user's that libraries would load
// code from (hx::io::dropInheritedCodePaths) and his session and accessibility buses
// (hx::io::dropInheritedBusesOfOthers), and, for root, a Qt platform that would serve the windows
// over the network (hx::io::dropInheritedNetworkQtPlatforms); a base folder whose name Qt cannot read is named to it by
// a link (hx::io::nameBaseFoldersForQt). Call before the Qt application is made, while no
// other thread reads the environment.
void exportHomeFolder();

// Text helpers.
std::string toOSIndependent(const std::string& text);
std::string toOSDependent(const std::string& text);
// Trims blanks and quotes, turns "\" into "/" and collapses doubled slashes except a
// scheme's "://" and a leading "//".
std::string unifyPath(const std::string& text);
// (folder with trailing "/", file name) of a unified text.
std::pair<std::string, std::string> splitPath(const std::string& text);
std::string getShortPathName(const std::string& text);
std::string expandEnvironmentStrings(const std::string& text);

// File-system helpers for a path text.
ErrorID CreatePath(const std::string& text, bool isFile);
ErrorID Remove(const std::string& text, bool isFile, int* count);
bool fileEquals(const std::string& a, const std::string& b, uint32_t properties);
bool exist(const std::string& text);
ErrorID removeFile(Path& path);
// Total size of a file or of all files below a folder; symbolic links are not followed.
quint64 getDirOrFileSizeLocal(const QString& path, quint64& fileCount,
                              const boost::function<void(quint64, const std::string&)>& progress);

// Creates the missing folders of the path; each folder made here gets exactly 0755,
// whatever the umask, and folders that exist already keep their mode. None is made where
// another user's link, or a folder he may swap, lies on the way (see resolveKeptFromOthers).
ErrorID createSharedFolders(const std::string& folder);
// Gives every user read access and the owner write access (folders 0755, files 0644);
// a missing folder is created.
void allowRdWrAccessByEverybody(const std::string& path, bool isFile);
void allowRdAccessByEverybody(const std::string& path, bool isFile);
std::string getApplicationDirectory();
std::string getProcessPathWithName();
std::string getCommandLine();

// Qt-string helpers of the file transfer ("/" and "\" both count as separators).
void removeTrailingSeperator(QString& text);
void addTrailingSeperator(QString& text);
bool endsWithAsteriksAndRemoveIt(QString& text);
QString lastPathPart(const QString& text);

} // namespace hx::io

namespace hx {
// Sets the soft limit of open files to the smaller of the hard limit and 2000.
void FixFileLimit();
} // namespace hx
