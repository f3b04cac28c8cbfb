#pragma once
// Keeps a one-line plain-text label readable when its text is wider than the label: the label
// shows the text cut at the right with an ellipsis, and the whole text again once there is room.
// The label keeps painting, selecting and its tool tip itself; only its text is shortened. A
// hidden label has no width of its own yet, so it keeps the whole text until it is shown. Lives
// as the label's child. Main thread.

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QObject>
#include <QString>

namespace settings_forms {

class LabelTextElider : public QObject {
public:
    explicit LabelTextElider(QLabel* label) : QObject(label), mLabel(label) { label->installEventFilter(this); }

    void setText(const QString& whole)
    {
        mWhole = whole;
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == mLabel && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            fit();
        return false;
    }

private:
    void fit()
    {
        if (mWhole.isNull())
            return; // nothing was set here: the label's own text stays
        const int room = mLabel->contentsRect().width();
        mLabel->setText(mLabel->isVisible() ? QFontMetrics(mLabel->font()).elidedText(mWhole, Qt::ElideRight, room) : mWhole);
    }

    QLabel* mLabel;
    QString mWhole;
};

} // namespace settings_forms
