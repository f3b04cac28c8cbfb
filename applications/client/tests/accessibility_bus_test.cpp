// The accessibility bridge of Qt's X back end opens the bus the display's AT_SPI_BUS property
// names under the connection name "a11y", as QDBusConnection::connectToBus(address, "a11y"); any
// client of the display may name a "unixexec:" address there.
#include "AccessibilityBus.h"

#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A session bus of this user's own, as the desktop starts one.
class SessionBus {
public:
    explicit SessionBus(const std::string& folder) : mAddress("unix:path=" + folder + "/bus")
    {
        const std::string command = "dbus-daemon --session --fork --print-pid --address=" + mAddress;
        if (FILE* output = ::popen(command.c_str(), "r")) {
            if (std::fscanf(output, "%d", &mPid) != 1)
                mPid = -1;
            ::pclose(output);
        }
    }
    ~SessionBus()
    {
        if (mPid > 0)
            ::kill(mPid, SIGTERM);
    }
    bool running() const { return mPid > 0; }
    const std::string& address() const { return mAddress; }

private:
    std::string mAddress;
    int mPid = -1;
};

bool exists(const std::string& path)
{
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0;
}

// The session's accessibility service, answering GetAddress with the address it is given.
class AccessibilityService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public:
    explicit AccessibilityService(const QString& address) : mAddress(address) {}
public slots:
    QString GetAddress() { return mAddress; }

private:
    QString mAddress;
};

// Exits with 0 when the display's address ran nothing (its program would write the marker) and
// the bridge's connection is open just when the session's service names a bus it may use.
[[noreturn]] void openTheDisplaysAddressAfterTheClient(const std::string& sessionBus, const QString& serviceNames,
                                                       bool opens, const std::string& marker)
{
    ::setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.c_str(), 1);
    int argc = 1;
    char name[] = "client";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    AccessibilityService service(serviceNames);
    if (!serviceNames.isEmpty()) {
        QDBusConnection session = QDBusConnection::sessionBus();
        session.registerObject(QStringLiteral("/org/a11y/bus"), &service, QDBusConnection::ExportAllSlots);
        session.registerService(QStringLiteral("org.a11y.Bus"));
    }
    client::openSessionAccessibilityBus();
    const std::string displays = "unixexec:path=/bin/sh,argv1=-c,argv2=touch%20" + marker;
    const QDBusConnection bridge =
        QDBusConnection::connectToBus(QString::fromStdString(displays), QStringLiteral("a11y"));
    ::usleep(300 * 1000);
    std::_Exit(exists(marker) ? 1 : bridge.isConnected() != opens ? 2 : 0);
}

} // namespace

// The service may be missing or name a bus of a transport that runs a program; a bus of this
// user's own is taken.
TEST(AccessibilityBusDeathTest, TheBridgesConnectionIsOpenBeforeTheDisplayCanNameOne)
{
    test_support::TempFolder folder;
    const SessionBus bus(folder.path());
    ASSERT_TRUE(bus.running());
    const std::string marker = folder / "ran";
    const struct {
        QString serviceNames;
        bool opens;
    } rows[] = {{QString(), false},
                {QString::fromStdString("unixexec:path=/bin/sh,argv1=-c,argv2=touch%20" + marker), false},
                {QString::fromStdString(bus.address()), true}};
    for (const auto& row : rows) {
        EXPECT_EXIT(openTheDisplaysAddressAfterTheClient(bus.address(), row.serviceNames, row.opens, marker),
                    ::testing::ExitedWithCode(0), "")
            << row.serviceNames.toStdString();
        EXPECT_FALSE(exists(marker));
    }
}

#include "accessibility_bus_test.moc"
