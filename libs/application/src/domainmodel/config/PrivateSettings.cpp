#include "domainmodel/config/PrivateSettings.h"

#include "io/Path.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace application::dm {

void keepOwnerOnly(SettingsPersister& store)
{
    const std::string file = store.fileName().toUtf8().toStdString();
    hx::io::createSharedFolders(QFileInfo(store.fileName()).absolutePath().toUtf8().toStdString());
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    ::close(fd);
}

SettingsPersister::Ptr createAllUserSecrets(const std::string& name)
{
    const std::string companion = name + "-secrets";
    SettingsPersister::Ptr store(new SettingsPersister(QSettings::IniFormat, QSettings::SystemScope,
                                                       SettingsPersister::cCompanyName, companion.c_str()));
    keepOwnerOnly(*store);
    return store;
}

} // namespace application::dm
