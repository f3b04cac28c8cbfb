#pragma once
// While it lives, a fatal message of Qt (the platform plugin that cannot reach its display,
// which Qt answers with an abort) ends the process with a clear message on the given stream and
// status 1 instead. Held around the construction of the Qt application only. Main thread.

#include <QtGlobal>

#include <iosfwd>

namespace client {

class DisplayFailureExit {
public:
    explicit DisplayFailureExit(std::ostream& errors);
    ~DisplayFailureExit();
    DisplayFailureExit(const DisplayFailureExit&) = delete;
    DisplayFailureExit& operator=(const DisplayFailureExit&) = delete;

private:
    static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QtMessageHandler mPrevious;
};

} // namespace client
