#pragma once
// While it lives, a fatal message of Qt (the platform plugin that cannot reach its display,
// which Qt answers with an abort) ends the process with a clear message on the given stream and
// status 1 instead. Held around the construction of the Qt application only. Main thread.
// Other checks of the display end the same way.

#include <QtGlobal>

#include <iosfwd>
#include <string>

namespace client {

class DisplayFailureExit {
public:
    explicit DisplayFailureExit(std::ostream& errors);
    ~DisplayFailureExit();
    DisplayFailureExit(const DisplayFailureExit&) = delete;
    DisplayFailureExit& operator=(const DisplayFailureExit&) = delete;

    // Ends the process before anything has started: the reason (what fails and what to do,
    // ending in ";") on the stream, and status 1.
    [[noreturn]] static void exitWith(std::ostream& errors, const std::string& reason);

private:
    static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QtMessageHandler mPrevious;
};

} // namespace client
