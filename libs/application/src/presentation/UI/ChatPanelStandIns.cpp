// The log's signals come before Qt's headers, whose "emit" keyword would clash with them.
#include "log/FullLog.h"

#include "presentation/UI/ChatPanelStandIns.h"

#include "domainmodel/InquiryAbstractValue.h"
#include "domainmodel/InquiryRdModelProjection.h"
#include "domainmodel/user/LoggedOnUser.h"

#include <QPainter>
#include <QPixmap>

#include <set>
#include <string>

namespace {

// Once per process and panel kind, so that a long session does not fill the log.
void chatPanelNotBuiltOnce(const char* panel)
{
    static std::set<std::string> logged;
    if (!logged.insert(panel).second)
        return;
    hx::FullLog(hx::LogWarning) << panel << " not built yet";
}

} // namespace

ButtonWithChatCounter::ButtonWithChatCounter(QWidget* parent) : QPushButton(parent) {}

void ButtonWithChatCounter::setPixmapPath(const QString& path)
{
    mPixmapPath = path;
    update();
}

void ButtonWithChatCounter::setChatCount(int count)
{
    mCount = count;
    update();
}

// The picture sits at the right end of the button while postings are unread.
void ButtonWithChatCounter::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (mCount <= 0 || mPixmapPath.isEmpty())
        return;
    const QPixmap picture(mPixmapPath);
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(width() - picture.width() - 6, (height() - picture.height()) / 2, picture);
}

SingleChatView::SingleChatView(QWidget* parent) : QWidget(parent) {}

void SingleChatView::bindDataForClientWithInput(application::service::DO_Repository*,
                                                const SmartPtr<application::dm::InquiryRdModelProjection>&,
                                                const SmartPtr<application::dm::LoggedOnUser>&)
{
    chatPanelNotBuiltOnce("SingleChatView");
}

void SingleChatView::setupForShowingFixedContent(application::service::DO_Repository*,
                                                 const SmartPtr<application::dm::InquiryAbstractValue>&)
{
    chatPanelNotBuiltOnce("SingleChatView");
}

SingleHistoryView::SingleHistoryView(QWidget* parent) : QWidget(parent) {}

void SingleHistoryView::bindDate(application::service::DO_Repository*,
                                 const SmartPtr<application::dm::InquiryRdModelProjection>&,
                                 const SmartPtr<application::dm::LoggedOnUser>&)
{
    chatPanelNotBuiltOnce("SingleHistoryView");
}

void SingleHistoryView::setupForShowingFixedContent(application::service::DO_Repository*,
                                                    const SmartPtr<application::dm::InquiryAbstractValue>&)
{
    chatPanelNotBuiltOnce("SingleHistoryView");
}
