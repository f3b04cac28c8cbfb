#pragma once
// The folder of the per-user settings stores while the object lives: XDG_CONFIG_HOME and Qt's
// user scope, in both formats, name it. Qt takes the user scope's folder from XDG_CONFIG_HOME
// only once, at the first store a process makes, and keeps it: a case that set no more than the
// variable had its stores written into the first case's folder, which a later write made anew
// after that case had removed it. At its end the folder named before is the user scope's again,
// so that no later store writes into a removed folder.

#include "support/TempFolder.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include <cstdlib>
#include <string>

namespace test_support {

class UserSettingsFolder {
public:
    explicit UserSettingsFolder(const std::string& folder)
    {
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        settleOn(QString::fromStdString(folder));
    }
    ~UserSettingsFolder() { settleOn(mBefore); }
    UserSettingsFolder(const UserSettingsFolder&) = delete;
    UserSettingsFolder& operator=(const UserSettingsFolder&) = delete;

private:
    static void settleOn(const QString& folder)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    }

    const EnvGuard mVariable{"XDG_CONFIG_HOME"};
    const QString mBefore = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
};

} // namespace test_support
