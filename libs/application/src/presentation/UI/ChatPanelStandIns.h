#pragma once
// The chat panels of a running support case as they stand until the chat subsystem is built,
// all in this one place: the chat and history pages are empty and log once that they are not
// built yet, and the chat buttons draw their counter picture without a number. The views that
// embed them already bind and connect them as they will the real ones. Main thread.

#include "smart_ptr/SmartPtr.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

namespace application::dm {
class InquiryAbstractValue;
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace application::dm

namespace application::service {
class DO_Repository;
}

// A tab button with the picture of unread chat postings; the count is kept, not yet drawn.
class ButtonWithChatCounter : public QPushButton {
    Q_OBJECT
public:
    explicit ButtonWithChatCounter(QWidget* parent = nullptr);

    void setPixmapPath(const QString& path);
    QString pixmapPath() const { return mPixmapPath; }
    void setChatCount(int count);
    int chatCount() const { return mCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString mPixmapPath;
    int mCount = 0;
};

// The live chat of a case with the customer's input; empty until the chat views are built.
class SingleChatView : public QWidget {
    Q_OBJECT
public:
    explicit SingleChatView(QWidget* parent = nullptr);

    void bindDataForClientWithInput(application::service::DO_Repository* objects,
                                    const SmartPtr<application::dm::InquiryRdModelProjection>& projection,
                                    const SmartPtr<application::dm::LoggedOnUser>& user);
    // The recorded chat of an ended case, read-only.
    void setupForShowingFixedContent(application::service::DO_Repository* objects,
                                     const SmartPtr<application::dm::InquiryAbstractValue>& summary);

Q_SIGNALS:
    // The count of chat postings the customer has not seen yet.
    void amountChanged(int count);
};

// The history of a case; empty until the chat views are built.
class SingleHistoryView : public QWidget {
    Q_OBJECT
public:
    explicit SingleHistoryView(QWidget* parent = nullptr);

    void bindDate(application::service::DO_Repository* objects,
                  const SmartPtr<application::dm::InquiryRdModelProjection>& projection,
                  const SmartPtr<application::dm::LoggedOnUser>& user);
    // The recorded history of an ended case.
    void setupForShowingFixedContent(application::service::DO_Repository* objects,
                                     const SmartPtr<application::dm::InquiryAbstractValue>& summary);
};
