#include "domainmodel/config/RemoteHostSettings.h"

#include "io/Path.h"
#include "log/FullLog.h"

#include <QFileInfo>

#include <unistd.h>

namespace application::dm {

RemoteHostSettings::RemoteHostSettings() : mSettings(SettingsPersister::createSystemSettings())
{
    // Readable by every process of the product, writable by the installing owner. A store kept
    // in memory has no file, and the folder its name gives is /dev/null, whose mode stays.
    if (!mSettings->keepsInMemoryOnly())
        hx::io::allowRdWrAccessByEverybody(fileName(), true);
}

RemoteHostSettings::~RemoteHostSettings()
{
    disconnect_all();
}

SmartPtr<RemoteHostSettings> RemoteHostSettings::createWithIPC_Support(::service::ServiceRepository&)
{
    return SmartPtr<RemoteHostSettings>(new RemoteHostSettings);
}

SmartPtr<RemoteHostSettings> RemoteHostSettings::createWithoutIPC_Support()
{
    return SmartPtr<RemoteHostSettings>(new RemoteHostSettings);
}

bool RemoteHostSettings::canAccessLocalMachineRegistry() const
{
    const QFileInfo file(mSettings->fileName());
    const QString target = file.exists() ? file.absoluteFilePath() : file.absolutePath();
    return ::access(target.toUtf8().constData(), W_OK) == 0;
}

bool RemoteHostSettings::setValue(const std::string& key, const QVariant& value)
{
    if (!canAccessLocalMachineRegistry()) {
        notifyAboutFailure(hx::hx_AccessDenied);
        return false;
    }
    mSettings->setValue(key, value.toString());
    notifyChange();
    return true;
}

bool RemoteHostSettings::remove(const std::string& key)
{
    if (!canAccessLocalMachineRegistry()) {
        notifyAboutFailure(hx::hx_AccessDenied);
        return false;
    }
    mSettings->remove(QString::fromLatin1(key.c_str()));
    notifyChange();
    return true;
}

bool RemoteHostSettings::hasValue(const std::string& key) const
{
    return mSettings->hasValue(key);
}

std::string RemoteHostSettings::valueAsString(const std::string& key, const std::string& fallback) const
{
    return mSettings->valueAsString(key, fallback);
}

bool RemoteHostSettings::valueAsBool(const std::string& key, bool fallback) const
{
    return mSettings->valueAsBool(key, fallback);
}

std::string RemoteHostSettings::fileName() const
{
    return mSettings->fileName().toUtf8().toStdString();
}

void RemoteHostSettings::clear()
{
    mSettings->clear();
}

void RemoteHostSettings::notifyAboutFailure(hx::ErrorID error) const
{
    // A fixed site: a log reader finds the record at the same place whatever this file's path or
    // layout.
    constexpr int kFailureLine = 173;
    hx::FullLog(hx::LogError).site("libs/application/src/domainmodel/impl/private/RemoteHostSettings", kFailureLine)
        << "registry access failed due to: " << error << std::endl;
}

} // namespace application::dm
