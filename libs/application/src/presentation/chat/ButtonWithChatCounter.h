#pragma once
// A push button that shows the number of unread chat postings as a 20 x 20 badge, 10 pixels
// from its right edge and centred vertically; numbers above 99 show as "*", 0 shows no badge.
// Main thread only.

#include <QPixmap>
#include <QPushButton>
#include <QString>

class ButtonWithChatCounter : public QPushButton {
    Q_OBJECT
public:
    explicit ButtonWithChatCounter(QWidget* parent = nullptr);
    ButtonWithChatCounter(const QString& text, QWidget* parent = nullptr);

    // The badge's background picture; the badge is not redrawn until the next count.
    void setPixmapPath(const QString& path) { mPixmapPath = path; }
    QString pixmapPath() const { return mPixmapPath; }
    void setChatCount(int count);
    const QPixmap& counterPixmap() const { return mCounterPixmap; }
    // The badge's size; 0 x 0 while none is shown.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap mCounterPixmap;
    QString mPixmapPath;
};
