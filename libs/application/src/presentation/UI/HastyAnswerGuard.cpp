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

bool isKey(const QEvent* event)
{
    return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
}

// The keys that press the focused button.
bool isAnswering(const QEvent* event)
{
    if (!isKey(event))
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

// A click or a move of the focus inside the question is the person's own act in it.
bool isMovingIn(const QEvent* event)
{
    if (!isKey(event))
        return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    switch (static_cast<const QKeyEvent*>(event)->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return event->type() == QEvent::KeyPress;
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
    if (isTyping(event))
        mTypedInto = true;
    else if (now >= mOpenUntilMs) {
        if (mTypedInto && isMovingIn(event))
            mTypedInto = false;
        return mTypedInto && isAnswering(event);
    }
    // A press swallowed here leaves its button up, so that its release after the moment
    // answers nothing either.
    mOpenUntilMs = now + cHoldMs;
    return true;
}
