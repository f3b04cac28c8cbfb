#include "presentation/UI/HastyAnswerGuard.h"

#include "time/Clock.h"

#include <QEvent>
#include <QKeyEvent>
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

// A letter, digit or sign is typing meant for another field whenever it comes: no key of the
// question's is one. Blanks, Return, Escape and the moving keys answer once the moment is over.
bool isTyping(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const QString text = static_cast<const QKeyEvent*>(event)->text();
    return !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace();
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

bool HastyAnswerGuard::eventFilter(QObject* watched, QEvent* event)
{
    const uint64_t now = hx::time::time_ms();
    // A question shown while another held the keyboard gets it only now: the moment begins here.
    if (event->type() == QEvent::WindowActivate && watched == parent()) {
        mOpenUntilMs = now + cHoldMs;
        return false;
    }
    if (!isPress(event))
        return false;
    if (now >= mOpenUntilMs && !isTyping(event))
        return false;
    // A press swallowed here leaves its button up, so that its release after the moment
    // answers nothing either.
    mOpenUntilMs = now + cHoldMs;
    return true;
}
