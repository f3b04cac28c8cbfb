#pragma once
// One entry of the chat output: the author's name in bold at the left, the time (postings of
// the server's current day) or the date at the right, the entry's messages below in a text
// browser as tall as its text, and at the far left a marker while a message is unread. The
// author name is shown as plain text; the message HTML comes escaped from the chat base.
// Main thread only.

#include "domainmodel/values/DateTime.h"
#include "startup/Applet/DM_AccessTools.h"

#include <QFont>
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QLabel;
class QPixmap;
class QTextBrowser;
class QVBoxLayout;

class ChatRecordWidget : public QWidget, public application::DM_AccessTools {
    Q_OBJECT
public:
    ChatRecordWidget(application::service::DO_Repository* repository, const QString& authorName,
                     const QString& messageHtml, application::dm::DateTime& time, const unsigned& nameColor,
                     const unsigned& textColor, const unsigned& backgroundColor, bool isNewMessage,
                     const QPixmap* picture = nullptr, QWidget* parent = nullptr);

    void setupNewMessagePixmap(bool isNewMessage);
    // A posting that Tab reaches while scrolled out of the chat list comes into sight.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void setLineSpacing(int pixels);
    // The time or date text, without its bold markup.
    static QString dateText(const application::dm::DateTime& time, const application::dm::DateTime& serverNow);

    QLabel* newMessageLabel() const { return mNewMessageLabel; }
    QLabel* nameLabel() const { return mNameLabel; }
    QLabel* dateLabel() const { return mDateLabel; }
    QTextBrowser* textBrowser() const { return mTextBrowser; }

public Q_SLOTS:
    void paintEvent(QPaintEvent* event) override;
    void newExpired();
    // The colour is not used: the browser's style sheet colours every message.
    void appendMessage(const QString& message, const QRgb& textColor, bool isNewMessage);
    void resizeTextEdit(QSizeF size);
    void textEditTextChanged();

private:
    void setupFont();
    void setupNameLabel(const QString& authorName, unsigned nameColor);
    void setupDateLabel(const QString& when);
    void setupTextBrowser(const QString& messageHtml, unsigned textColor);
    void setupLayouts();
    qreal gapToNextBlock() const;

    QLabel* mNewMessageLabel = nullptr;
    QLabel* mPixmapLabel = nullptr;
    QLabel* mNameLabel = nullptr;
    QTextBrowser* mTextBrowser = nullptr;
    QLabel* mDateLabel = nullptr;
    QFont mFont;
    QVBoxLayout* mContentLayout = nullptr;
};
