#include "DisplayFailureExit.h"

#include "log/PrintableText.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>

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
    // The application's base, made while this guard lives, routes Qt's messages into the log from
    // then on: a handler installed meanwhile stays, the one before comes back only in this one's place.
    const QtMessageHandler current = qInstallMessageHandler(mPrevious);
    if (current != &DisplayFailureExit::onMessage)
        qInstallMessageHandler(current);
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
    // Both names come from the environment: escaped, a line end or a terminal control in one
    // reaches the terminal as text.
    const char* displayName = std::getenv("DISPLAY");
    const std::string display = hx::printableText(displayName ? displayName : "");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::ostringstream reason;
    // xcb is the platform DISPLAY is for; another one named (left in a profile) is what fails.
    if (platform && *platform && std::strcmp(platform, "xcb") != 0)
        reason << "the platform QT_QPA_PLATFORM names (\"" << hx::printableText(platform)
               << "\") cannot start here (DISPLAY is \"" << display
               << "\"). Unset QT_QPA_PLATFORM to use DISPLAY, or set it to offscreen to draw the window off screen;";
    else
        reason << "no display can be reached (DISPLAY is \"" << display
               << "\"). Set DISPLAY to a display that can be reached, or QT_QPA_PLATFORM=offscreen to draw "
               << "the window off screen;";
    exitWith(*gErrors, reason.str());
}

void DisplayFailureExit::exitWith(std::ostream& errors, const std::string& reason)
{
    errors << "client: the user interface cannot start: " << reason
           << " the modes without a window (--startPrivilege STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE) need no "
           << "display." << std::endl;
    // Nothing of the client has started yet, and Qt's own state may be half made: leave without
    // its clean-up.
    std::_Exit(1);
}

} // namespace client
