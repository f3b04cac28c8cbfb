#include "io/SettingsPersister.h"

#include "io/File.h"
#include "io/Path.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdint>
#include <sys/stat.h>


const char* const SettingsPersister::cOrganisation = "quvenal Software (melko)";
const char* const SettingsPersister::cCompanyName = "quvenal Software";

namespace {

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

} // namespace

SettingsPersister::SettingsPersister(QSettings::Format format, QSettings::Scope scope)
    : QSettings(format, scope, QCoreApplication::organizationName(), QCoreApplication::applicationName())
{
}

SettingsPersister::SettingsPersister(QSettings::Format format, QSettings::Scope scope, const char* organisation,
                                     const char* application)
    : QSettings(format, scope, QString::fromUtf8(organisation), QString::fromUtf8(application))
{
}

SettingsPersister::SettingsPersister(const char* organisation, const char* application)
    : QSettings(QString::fromUtf8(organisation), QString::fromUtf8(application))
{
}

SettingsPersister::SettingsPersister(const char* organisation) : QSettings(QString::fromUtf8(organisation))
{
}

SettingsPersister::SettingsPersister(const QString& fileName, QSettings::Format format) : QSettings(fileName, format) {}

SettingsPersister::~SettingsPersister() = default;

SettingsPersister::Ptr SettingsPersister::createWithinQuvenalShared()
{
    return Ptr(new SettingsPersister(QSettings::NativeFormat, QSettings::UserScope, cOrganisation,
                                     quvenal::cMelkoSharedConfiguration));
}

SettingsPersister::Ptr SettingsPersister::createUserSettingsBesideApp(const std::string&)
{
    return createUserSettingsInRegistry();
}

SettingsPersister::Ptr SettingsPersister::createUserSettingsInRegistry()
{
    return Ptr(new SettingsPersister(QSettings::IniFormat, QSettings::UserScope));
}

SettingsPersister::Ptr SettingsPersister::createAllUserSettings(const char* name)
{
    Ptr store(new SettingsPersister(QSettings::IniFormat, QSettings::SystemScope, cCompanyName, name));
    std::string fileName = store->fileName().toUtf8().toStdString();
    if (!hx::io::Path(fileName, true).existsAsFileOrFolder()) {
        hx::io::CreatePath(fileName, true);
        hx::io::File(fileName, "w");
    }
    hx::io::allowRdWrAccessByEverybody(fileName, true);
    hx::io::allowRdWrAccessByEverybody(hx::io::Path(fileName, true).GetDirectory(), false);
    return store;
}

SettingsPersister::Ptr SettingsPersister::createSystemSettings()
{
    return Ptr(new SettingsPersister(QSettings::IniFormat, QSettings::SystemScope));
}

void SettingsPersister::useSharedRootForSystemScope()
{
    std::string root = hx::io::Path(hx::io::sharedRootDirectory(), false).GetCanonicalPath_wo_Separator();
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(root));
}

// A key set to the value it holds is left alone: the next sync then has nothing to write and
// does not rewrite and flush the file to disk, which a start would otherwise wait for.
void SettingsPersister::setValue(const std::string& key, const QVariant& value)
{
    setValue(latin1(key), value);
}

void SettingsPersister::setValue(const QString& key, const QVariant& value)
{
    if (contains(key) && holdsAlready(QSettings::value(key), value))
        return;
    noteWrite();
    QSettings::setValue(key, value);
}

void SettingsPersister::remove(const QString& key)
{
    noteWrite();
    QSettings::remove(key);
}

void SettingsPersister::clear()
{
    noteWrite();
    QSettings::clear();
}

void SettingsPersister::noteWrite()
{
    std::lock_guard<std::mutex> lock(mSyncLock);
    mWrittenSinceSync = true;
}

// The stamp is taken before Qt reads the file: a change another process makes while Qt reads
// then still differs from it at the next sync.
void SettingsPersister::sync()
{
    std::lock_guard<std::mutex> lock(mSyncLock);
    const FileStamp stamp = stampOfFile();
    if (mSyncedOnce && !mWrittenSinceSync && stamp == mStampBeforeSync)
        return;
    const bool written = mWrittenSinceSync;
    QSettings::sync();
    // Each write Qt commits renames a new file into place. After a failure (Qt keeps the status
    // of any earlier one) a file that kept its stamp was not written: Qt could make no lock or
    // temporary file and keeps the changes, which the next sync must then write.
    mWrittenSinceSync = written && status() != QSettings::NoError && stampOfFile() == stamp;
    mSyncedOnce = true;
    mStampBeforeSync = stamp;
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
