#pragma once
// The application base of every process: it adopts the main thread as a call-queue thread and
// binds that queue to the Qt event loop, so queued calls and Qt events are served by one loop
// on one thread. It also names the application for Qt, routes Qt's own messages into the log,
// announces the end of the desktop session and keeps the registry of native-message handlers.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Signals.h"
#include "threading/Threads.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <boost/function.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>

class QSessionManager;

namespace hx {

class MelkoApplicationBase : public QObject,
                             public QAbstractNativeEventFilter,
                             public threading::ThreadObj,
                             public delegate::CallBack {
    Q_OBJECT

public:
    using NativeMessageHandler = boost::function<void(bool*, const int&, bool)>;
    using LeaveSessionSignal = delegate::signal0<>;

    // Must be constructed on the main thread, once per process.
    explicit MelkoApplicationBase(const std::string& name);
    ~MelkoApplicationBase() override;

    // Runs the Qt event loop on the adopted main thread until exit; answers exit's code.
    ErrorID exec();
    using threading::ThreadObj::exec; // running one call at once stays available
    // Ends the event loop; exec then answers code. Asked for before the loop runs (a quit
    // signal served by a wait during start-up), it makes the next exec end at once.
    void exit(ErrorID code);
    int32_t OnBeginThread() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

    LeaveSessionSignal& getLeaveSessionEvent() { return mLeaveSession; }
    // The desktop session ends: serves the main loop for two seconds, then tells the
    // receivers of the leave-session signal.
    void onCommitData(QSessionManager& manager);
    void leaveSession();

    // Registration ids start at 1 and are never reused; 0 is no registration.
    unsigned int registerHandler(unsigned int message, const NativeMessageHandler& handler);
    std::list<unsigned int> registerHandler(const std::list<unsigned int>& messages, const NativeMessageHandler& handler);
    // Registers at once on the main thread; from any other thread through the main thread's
    // queue, so the caller learns no registration id.
    void registerHandlerAsync(unsigned int message, const NativeMessageHandler& handler);
    // 0 and ids that are not registered are ignored.
    void unregisterHandler(unsigned int id);
    void unregisterHandler(const std::list<unsigned int>& ids);
    size_t handlerCount(unsigned int message) const;

    // Windows-only services; nothing to do on this platform.
    void createMessageWindow() {}
    void destroyMessageWindow() {}
    void enableDragAndDropForElevatedStart() {}
    void subscribeWindowsSessionEvents() {}

    // The application base of the process, or null.
    static MelkoApplicationBase* instance() { return mMelkoApplicationBase.load(); }
    // True on the thread that constructed the application base while it exists.
    static bool isMainThread();
    // True from an exit until the loop it ends has returned: a wait that serves the main loop
    // meanwhile only holds up the end of the process.
    static bool exitRequested();

public slots:
    // Runs the main thread's queued calls: one zero-time timer is scheduled per post.
    void triggerExecuteQueue();

private:
    using HandlerMap = std::multimap<unsigned int, NativeMessageHandler>;

    ErrorID mExitResult = NoError;
    // An exit asked for and not yet used up by a loop that it ended.
    std::atomic<bool> mExitRequested{false};
    const pthread_t mMainThreadId;
    HandlerMap mHandlers;
    std::map<unsigned int, HandlerMap::iterator> mHandlerIds;
    unsigned int mNextHandlerId = 1;
    LeaveSessionSignal mLeaveSession;

    static std::atomic<MelkoApplicationBase*> mMelkoApplicationBase;
};

} // namespace hx
