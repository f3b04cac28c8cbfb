#pragma once
// A question that opens by itself, on a remote party's request, takes the keyboard while the
// person may still be typing into another field: the next blank or Return would press its
// default button unread. For a moment after it is guarded, the dialog and every widget inside
// it therefore swallow key and mouse presses, and each press swallowed makes the moment last
// anew, so that a person who types on into the question does not answer it with his line's
// Return; once he has paused for that moment the question answers as it always does. A letter,
// digit or sign typed at any time is such typing too, and so begins the moment again: one who
// starts a chat line while the question stands unread does not answer it with the line's blank.
// A question that has been typed into is one the person has not seen: its line's Return or
// blank, however long after, answers nothing until he moves in it himself (a click, Tab or an
// arrow key). A question that gets the keyboard only later (another stood above it) has its
// moment from then. The moment is measured on the process clock. Main thread only.

#include <QObject>

#include <cstdint>

class QWidget;

class HastyAnswerGuard : public QObject {
public:
    static constexpr unsigned int cHoldMs = 1000;

    // Call right after the dialog is shown; the guard belongs to the dialog.
    static void guard(QWidget* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit HastyAnswerGuard(QWidget* dialog);

    uint64_t mOpenUntilMs;
    bool mTypedInto = false;
};
