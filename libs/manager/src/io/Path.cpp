#include "io/Path.h"

#include "io/Icon.h"
#include "mem/MemoryAtomList.h"

#include "tools/RandomPatterns.h"
#include "tools/StringTools.h"
#include "tools/Wildcard.h"

#include <cerrno>
#include <ostream>
#include <unistd.h>
#include <vector>

namespace hx::io {

namespace {

constexpr char kSeparator = '/';

bool endsWithSeparator(const std::string& text)
{
    return !text.empty() && text.back() == kSeparator;
}

bool isParentReference(const std::string& component)
{
    return component == ".." || component == "../";
}

bool isSelfReference(const std::string& component)
{
    return component == "/" || component == "." || component == "./";
}

std::string join(const std::string& prefix, const std::deque<std::string>& components)
{
    std::string text = prefix;
    for (const auto& component : components)
        text += component;
    return text;
}

// Removes ".", "./", lone separators and ".." with their predecessor.
std::deque<std::string> collapse(const std::deque<std::string>& components)
{
    std::deque<std::string> kept;
    for (const auto& component : components) {
        if (isSelfReference(component))
            continue;
        if (isParentReference(component)) {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(component);
    }
    return kept;
}

} // namespace

Path::Path() = default;

Path::Path(const std::string& text, bool isFile)
{
    Set(text, isFile);
}

Path::Path(const Path& other)
    : mPrefix(other.mPrefix), mComponents(other.mComponents), mIsAbsolute(other.mIsAbsolute),
      mIsFile(other.mIsFile), mAttributesValid(other.mAttributesValid), mSize(other.mSize), mIcon(other.mIcon),
      mAttributes(other.mAttributes), mModificationDate(other.mModificationDate),
      mNotifiedModificationDate(other.mNotifiedModificationDate), mCreationDate(other.mCreationDate)
{
}

Path& Path::operator=(const Path& other)
{
    if (this == &other)
        return *this;
    mPrefix = other.mPrefix;
    mComponents = other.mComponents;
    mIsAbsolute = other.mIsAbsolute;
    mIsFile = other.mIsFile;
    mAttributesValid = other.mAttributesValid;
    mSize = other.mSize;
    mIcon = other.mIcon;
    mAttributes = other.mAttributes;
    mModificationDate = other.mModificationDate;
    mNotifiedModificationDate = other.mNotifiedModificationDate;
    mCreationDate = other.mCreationDate;
    threading::LockableGuard mine(&mNotifyList);
    threading::LockableGuard theirs(&other.mNotifyList);
    static_cast<std::map<NotifyInterface*, Notify>&>(mNotifyList) = other.mNotifyList;
    return *this;
}

Path::~Path() = default;

void Path::Set(const std::string& text, bool isFile)
{
    dropCache();
    mComponents.clear();
    mIsFile = isFile;
    std::string rest = toOSIndependent(text);
    mIsAbsolute = !rest.empty() && rest.front() == kSeparator;
    mPrefix = mIsAbsolute ? std::string(1, kSeparator) : std::string();
    size_t pos = mIsAbsolute ? 1 : 0;
    while (pos < rest.size()) {
        size_t end = rest.find(kSeparator, pos);
        if (end == std::string::npos) {
            mComponents.push_back(rest.substr(pos));
            break;
        }
        mComponents.push_back(rest.substr(pos, end - pos + 1));
        pos = end + 1;
    }
    if (!mIsFile && !mComponents.empty() && !endsWithSeparator(mComponents.back()))
        mComponents.back() += kSeparator;
}

void Path::init()
{
    mIsAbsolute = false;
    mIsFile = false;
    mAttributesValid = false;
    mSize = 0;
    mIcon.reset();
    mAttributes = 0;
    mModificationDate = {};
    mNotifiedModificationDate = {};
    mCreationDate = {};
}

void Path::invalidateCache()
{
    dropCache();
}

void Path::dropCache()
{
    mAttributesValid = false;
    mSize = 0;
    mIcon.reset();
}

SmartPtr<Icon> Path::GetIcon()
{
    if (!mIcon)
        mIcon = Icon::Create(*this);
    return mIcon;
}

std::string Path::getPath() const
{
    return join(mPrefix, mComponents);
}

std::pair<std::string, std::deque<std::string>> Path::canonicalParts() const
{
    if (mIsAbsolute)
        return {mPrefix, collapse(mComponents)};
    Path working = GetWorkingDirectory();
    // An unreadable working folder leaves the path relative instead of resolving it again.
    if (!working.mIsAbsolute)
        return {std::string(), collapse(mComponents)};
    std::deque<std::string> all = working.mComponents;
    all.insert(all.end(), mComponents.begin(), mComponents.end());
    return {working.mPrefix, collapse(all)};
}

std::string Path::GetCanonicalPath() const
{
    auto [prefix, components] = canonicalParts();
    return join(prefix, components);
}

std::string Path::GetCanonicalPath_wo_Separator() const
{
    std::string canonical = GetCanonicalPath();
    if (canonical.size() > 1 && endsWithSeparator(canonical))
        canonical.pop_back();
    return canonical;
}

std::string Path::GetOSIndependentName_with_Separator() const
{
    return toOSIndependent(GetCanonicalPath());
}

std::string Path::GetOSIndependentName_wo_Separator() const
{
    return toOSIndependent(GetCanonicalPath_wo_Separator());
}

std::string Path::GetDirectory() const
{
    std::deque<std::string> folders = mComponents;
    if (mIsFile && !folders.empty())
        folders.pop_back();
    return toOSDependent(join(mPrefix, folders));
}

std::string Path::GetFile() const
{
    if (mComponents.empty())
        return std::string();
    std::string name = mComponents.back();
    if (endsWithSeparator(name))
        name.pop_back();
    return name;
}

std::string Path::GetFile_woEnding() const
{
    std::string name = GetFile();
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string Path::GetEnding() const
{
    std::string name = GetFile();
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string Path::back() const
{
    return mComponents.empty() ? std::string() : mComponents.back();
}

bool Path::isUNC() const
{
    return mPrefix.size() >= 2 && mPrefix.compare(0, 2, "//") == 0;
}

std::string Path::PopBack()
{
    if (mComponents.empty())
        return std::string();
    dropCache();
    std::string last = mComponents.back();
    mComponents.pop_back();
    if (mIsFile) {
        if (endsWithSeparator(last))
            last.pop_back();
        mIsFile = false;
    }
    return last;
}

void Path::sealLastComponent()
{
    if (!mComponents.empty() && !endsWithSeparator(mComponents.back()))
        mComponents.back() += kSeparator;
}

void Path::AppendDir(const std::string& name, bool isFile)
{
    if (name.empty())
        return;
    dropCache();
    sealLastComponent();
    if (isFile) {
        mComponents.push_back(name);
        mIsFile = true;
    } else {
        mComponents.push_back(endsWithSeparator(name) ? name : name + kSeparator);
    }
}

void Path::AppendPath(const Path& other)
{
    dropCache();
    if (!other.mComponents.empty())
        sealLastComponent();
    mComponents.insert(mComponents.end(), other.mComponents.begin(), other.mComponents.end());
    mIsFile = other.mIsFile;
    if (!mIsFile)
        sealLastComponent();
}

void Path::serialize(mem::MemoryAtomList& buffer) const
{
    const unsigned char isFile = mIsFile ? 1 : 0;
    buffer.push_back(&isFile, 1);
    buffer << getPath();
}

ErrorID Path::deserialize(mem::MemoryAtomList& buffer)
{
    // nothing is taken unless flag and text are complete
    uint32_t length = 0;
    mem::MemoryAtomList afterFlag(buffer);
    unsigned char isFile = 0;
    if (afterFlag.pop_front(&isFile, 1) != NoError || afterFlag.peek_front_prefixed_length(length) != NoError)
        return sl_DataContentError;
    std::string text;
    buffer.pop_front(1);
    buffer >> text;
    Set(text, isFile != 0);
    return NoError;
}

void Path::SetFile(const std::string& name)
{
    dropCache();
    if (mIsFile && !mComponents.empty()) {
        mComponents.back() = name;
        return;
    }
    sealLastComponent();
    mComponents.push_back(name);
    mIsFile = true;
}

Path Path::GetParent() const
{
    Path parent(*this);
    if (parent.mComponents.empty())
        return parent;
    parent.mComponents.pop_back();
    parent.mIsFile = false;
    parent.dropCache();
    return parent;
}

ErrorID Path::GetRelativePathTo(const Path& target, std::string& out) const
{
    out.clear();
    auto [fromPrefix, from] = canonicalParts();
    auto [toPrefix, to] = target.canonicalParts();
    if (fromPrefix != toPrefix)
        return hx_WrongParameter;
    if (mIsFile && !from.empty())
        from.pop_back();
    std::string targetFile;
    if (target.mIsFile && !to.empty()) {
        targetFile = to.back();
        to.pop_back();
    }
    while (!from.empty() && !to.empty() && from.front() == to.front()) {
        from.pop_front();
        to.pop_front();
    }
    for (size_t i = 0; i < from.size(); ++i)
        out += "../";
    out += join(std::string(), to) + targetFile;
    return NoError;
}

bool Path::CheckPathFormat() const
{
    for (size_t i = 0; i < mComponents.size(); ++i) {
        bool last = i + 1 == mComponents.size();
        if (last && mIsFile) {
            if (endsWithSeparator(mComponents[i]))
                return false;
        } else if (!endsWithSeparator(mComponents[i])) {
            return false;
        }
    }
    return true;
}

Path Path::GetWorkingDirectory()
{
    // Grows the buffer, so deep working folders are read too.
    std::vector<char> buffer(256);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return Path();
        buffer.resize(buffer.size() * 2);
    }
    return Path(std::string(buffer.data()), false);
}

std::string Path::GetTemporaryFileName()
{
    std::string folder = GetPrivateTempDirectory();
    if (folder.empty())
        folder = mTempDirectory.empty() ? std::string("/tmp/") : mTempDirectory;
    return folder + std::createUID("~~~~~~~~-~~~~-4~~~-y~~~-~~~~~~~~~~~~") + ".tmp";
}

bool Path::GetTemporaryFileName(std::string& out)
{
    out = GetTemporaryFileName();
    return true;
}

std::string Path::GetTemporaryPathName()
{
    return GetTemporaryFileName() + "/";
}

void Path::setLogFileName(const std::string& name)
{
    mLogFileName = Path(name, true).GetCanonicalPath();
}

std::string Path::StripFinalSeparator(const std::string& text)
{
    if (!endsWithSeparator(text))
        return text;
    return Path(text, false).GetCanonicalPath_wo_Separator();
}

bool Path::CheckPathFormat(const std::string& text)
{
    return text.empty() || Path(text, false).CheckPathFormat();
}

void Path::removeAsterixWildcardFromPathEnd(std::string& text)
{
    if (text.find('*') == std::string::npos)
        return;
    size_t separator = text.rfind('\\');
    if (separator == std::string::npos)
        separator = text.rfind('/');
    if (separator != std::string::npos)
        text.erase(separator + 1);
}

bool Path::FileEqualsWildcard(const std::string& text, const std::string& pattern)
{
    return basic_service::EqualsWildcard(text, pattern);
}

std::ostream& operator<<(std::ostream& os, const Path& path)
{
    return os << path.getPath();
}

std::string toOSIndependent(const std::string& text)
{
    return text;
}

std::string toOSDependent(const std::string& text)
{
    return text;
}

namespace {

// One pass, so that no text of the path is mistaken for a marker and long runs cost no more
// than short ones. From the third character on, so a leading "//host" keeps its two slashes;
// the "//" of a "://" stays, and a run of slashes after it folds to one.
std::string foldSeparatorRuns(const std::string& text)
{
    std::string folded = text.substr(0, 2);
    bool afterAuthority = false;
    for (size_t i = folded.size(); i < text.size(); ++i) {
        if (text.compare(i, 3, "://") == 0) {
            folded += "://";
            i += 2;
            afterAuthority = true;
            continue;
        }
        const bool repeated = text[i] == '/' && folded.size() >= 3 && folded.back() == '/' && !afterAuthority;
        afterAuthority = false;
        if (!repeated)
            folded += text[i];
    }
    return folded;
}

} // namespace

std::string unifyPath(const std::string& text)
{
    std::string unified = std::str_trim(text, std::string(" '\""));
    for (char& c : unified)
        if (c == '\\')
            c = '/';
    return foldSeparatorRuns(unified);
}

std::pair<std::string, std::string> splitPath(const std::string& text)
{
    std::string unified = std::str_trim(unifyPath(text), ' ');
    size_t slash = unified.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), unified};
    std::string folder = unified.substr(0, slash);
    if (!folder.empty())
        folder += '/';
    return {folder, unified.substr(slash + 1)};
}

std::string getShortPathName(const std::string& text)
{
    return text;
}

std::string expandEnvironmentStrings(const std::string& text)
{
    return text;
}

void removeTrailingSeperator(QString& text)
{
    if (text.endsWith('/') || text.endsWith('\\'))
        text.chop(1);
}

void addTrailingSeperator(QString& text)
{
    if (!text.endsWith('/') && !text.endsWith('\\'))
        text.append('/');
}

bool endsWithAsteriksAndRemoveIt(QString& text)
{
    if (!text.endsWith('*'))
        return false;
    text.chop(1);
    return true;
}

QString lastPathPart(const QString& text)
{
    QString trimmed = text;
    removeTrailingSeperator(trimmed);
    int separator = trimmed.lastIndexOf('/');
    if (separator < 0)
        separator = trimmed.lastIndexOf('\\');
    return separator < 0 ? trimmed : trimmed.mid(separator + 1);
}

} // namespace hx::io
