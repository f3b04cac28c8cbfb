#pragma once
// The displays as Qt's GUI application knows them: its screens, the primary one first, and
// its notices of screens added, removed, moved or resized, or of another primary screen.

#include "applicationsharing/DisplaySource.h"

#include <QMetaObject>

#include <mutex>
#include <vector>

class QScreen;

namespace service {

class QtDisplaySource : public DisplaySource {
public:
    QtDisplaySource() = default;
    // Stops the notices before the receiver goes.
    ~QtDisplaySource() override;
    QtDisplaySource(const QtDisplaySource&) = delete;
    QtDisplaySource& operator=(const QtDisplaySource&) = delete;

    // Without a GUI application there is nobody to ask: hx_NotInitialized.
    DisplayQuery activeDisplays() const override;
    hx::CGRect mainDisplay() const override;
    int watch(std::function<void()> changed) override;

private:
    void watchScreen(QScreen* screen);
    void keep(const QMetaObject::Connection& connection);

    std::function<void()> mChanged;
    std::mutex mConnectionsLock;
    std::vector<QMetaObject::Connection> mConnections;
};

} // namespace service
