#include "DisplayFailureExit.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace client {

namespace {

std::ostream* gErrors = nullptr;
QtMessageHandler gPrevious = nullptr;

} // namespace

DisplayFailureExit::DisplayFailureExit(std::ostream& errors)
{
    gErrors = &errors;
    mPrevious = qInstallMessageHandler(&DisplayFailureExit::onMessage);
    gPrevious = mPrevious;
}

DisplayFailureExit::~DisplayFailureExit()
{
    qInstallMessageHandler(mPrevious);
    gPrevious = nullptr;
    gErrors = nullptr;
}

void DisplayFailureExit::onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        if (gPrevious)
            gPrevious(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
        return;
    }
    const char* display = std::getenv("DISPLAY");
    *gErrors << "client: the user interface cannot start: no display can be reached (DISPLAY is \""
             << (display ? display : "") << "\"). Set DISPLAY to a display that can be reached, or "
             << "QT_QPA_PLATFORM=offscreen to draw the window off screen; the modes without a window "
             << "(--startPrivilege STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE) need no display." << std::endl;
    // Nothing has started yet, and Qt's own state is half made: leave without its clean-up.
    std::_Exit(1);
}

} // namespace client
