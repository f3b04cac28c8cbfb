#include "applicationsharing/QtDisplaySource.h"

#include "ErrorID.h"

#include <QGuiApplication>
#include <QScreen>

namespace service {

namespace {

QGuiApplication* guiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

hx::CGRect screenBounds(const QScreen* screen)
{
    hx::CGRect bounds;
    if (!screen)
        return bounds;
    const QRectF geometry(screen->geometry());
    bounds.origin.x = geometry.x();
    bounds.origin.y = geometry.y();
    bounds.size.width = geometry.width();
    bounds.size.height = geometry.height();
    return bounds;
}

} // namespace

QtDisplaySource::~QtDisplaySource()
{
    std::lock_guard<std::mutex> guard(mConnectionsLock);
    for (const QMetaObject::Connection& connection : mConnections)
        QObject::disconnect(connection);
}

DisplayQuery QtDisplaySource::activeDisplays() const
{
    DisplayQuery query;
    if (!guiApplication()) {
        query.error = hx::hx_NotInitialized;
        return query;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        query.displays.push_back(screenBounds(primary));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            query.displays.push_back(screenBounds(screen));
    }
    return query;
}

hx::CGRect QtDisplaySource::mainDisplay() const
{
    return screenBounds(guiApplication() ? QGuiApplication::primaryScreen() : nullptr);
}

int QtDisplaySource::watch(std::function<void()> changed)
{
    QGuiApplication* application = guiApplication();
    if (!application)
        return hx::hx_NotInitialized;
    mChanged = std::move(changed);
    // Without a context object the notices arrive directly on the GUI thread, which emits them.
    keep(QObject::connect(application, &QGuiApplication::screenAdded, [this](QScreen* screen) {
        watchScreen(screen);
        mChanged();
    }));
    keep(QObject::connect(application, &QGuiApplication::screenRemoved, [this](QScreen*) { mChanged(); }));
    keep(QObject::connect(application, &QGuiApplication::primaryScreenChanged, [this](QScreen*) { mChanged(); }));
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    return 0;
}

void QtDisplaySource::watchScreen(QScreen* screen)
{
    keep(QObject::connect(screen, &QScreen::geometryChanged, [this](const QRect&) { mChanged(); }));
}

void QtDisplaySource::keep(const QMetaObject::Connection& connection)
{
    std::lock_guard<std::mutex> guard(mConnectionsLock);
    mConnections.push_back(connection);
}

} // namespace service
