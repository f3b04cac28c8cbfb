#include "presentation/UI/HastyAnswerGuard.h"

#include "time/Clock.h"

#include <QEvent>
#include <QWidget>

namespace {

bool isPress(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

} // namespace

void HastyAnswerGuard::guard(QWidget* dialog)
{
    if (dialog)
        new HastyAnswerGuard(dialog);
}

HastyAnswerGuard::HastyAnswerGuard(QWidget* dialog)
    : QObject(dialog), mOpenUntilMs(hx::time::time_ms() + cHoldMs)
{
    // The key goes to the focused button, the click to the widget under the pointer: each of
    // them is watched, not only the dialog.
    dialog->installEventFilter(this);
    for (QWidget* inside : dialog->findChildren<QWidget*>())
        inside->installEventFilter(this);
}

bool HastyAnswerGuard::eventFilter(QObject*, QEvent* event)
{
    if (!isPress(event))
        return false;
    const uint64_t now = hx::time::time_ms();
    if (now >= mOpenUntilMs)
        return false;
    // A press swallowed here leaves its button up, so that its release after the moment
    // answers nothing either.
    mOpenUntilMs = now + cHoldMs;
    return true;
}
