// The accessibility bridge of Qt's X back end opens the bus the display's AT_SPI_BUS property
// names under the connection name "a11y", as QDBusConnection::connectToBus(address, "a11y"); any
// client of the display may name a "unixexec:" address there.
#include "AccessibilityBus.h"

#include "support/SessionBus.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using test_support::SessionBus;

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

// This program, started again by the test bus as the activatable accessibility service, names
// the bus the variable gives until its session bus goes.
const char* const cActivatedServiceNames = "ACCESSIBILITY_TEST_SERVICE_NAMES";

int serveAsActivatedService(const QString& names)
{
    int argc = 1;
    char name[] = "accessibility-service";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    AccessibilityService service(names);
    QDBusConnection session = QDBusConnection::sessionBus();
    session.registerObject(QStringLiteral("/org/a11y/bus"), &service, QDBusConnection::ExportAllSlots);
    session.registerService(QStringLiteral("org.a11y.Bus"));
    QTimer busWatch;
    QObject::connect(&busWatch, &QTimer::timeout, [] {
        if (!QDBusConnection::sessionBus().isConnected())
            QCoreApplication::quit();
    });
    busWatch.start(100);
    return application.exec();
}

// Taken over before main when the bus started the program as the service.
const bool cRunAsActivatedService = [] {
    if (const char* names = std::getenv(cActivatedServiceNames))
        std::exit(serveAsActivatedService(QString::fromUtf8(names)));
    return false;
}();

// A service file that has the bus start this program as the accessibility service naming that bus.
void makeServiceActivatable(const SessionBus& bus, const std::string& names)
{
    char program[4096] = {};
    if (::readlink("/proc/self/exe", program, sizeof program - 1) <= 0)
        return;
    test_support::writeFile(bus.services() + "/org.a11y.Bus.service",
                            std::string("[D-BUS Service]\nName=org.a11y.Bus\nExec=/usr/bin/env ") +
                                cActivatedServiceNames + "=" + names + " DBUS_SESSION_BUS_ADDRESS=" + bus.address() +
                                " " + program + "\n");
}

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
// user's own is taken, also from a service that the session bus starts only when it is asked.
TEST(AccessibilityBusDeathTest, TheBridgesConnectionIsOpenBeforeTheDisplayCanNameOne)
{
    enum class Service { None, Running, Activatable };
    const struct {
        Service service;
        bool namesAProgram;
        bool opens;
    } rows[] = {{Service::None, false, false},
                {Service::Running, true, false},
                {Service::Running, false, true},
                {Service::Activatable, false, true}};
    for (const auto& row : rows) {
        test_support::TempFolder folder;
        const SessionBus bus(folder);
        ASSERT_TRUE(bus.running());
        const std::string marker = folder / "ran";
        const std::string names =
            row.namesAProgram ? "unixexec:path=/bin/sh,argv1=-c,argv2=touch%20" + marker : bus.address();
        if (row.service == Service::Activatable)
            makeServiceActivatable(bus, names);
        const QString running = row.service == Service::Running ? QString::fromStdString(names) : QString();
        EXPECT_EXIT(openTheDisplaysAddressAfterTheClient(bus.address(), running, row.opens, marker),
                    ::testing::ExitedWithCode(0), "")
            << static_cast<int>(row.service) << " " << names;
        EXPECT_FALSE(exists(marker));
    }
}

#include "accessibility_bus_test.moc"
