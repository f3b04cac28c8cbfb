// The log's signals come before Qt's headers, whose "emit" keyword would clash with them.
#include "log/FullLog.h"

#include "applet/PlaceholderStates.h"

#include "startup/Applet/AppEvent.h"
#include "startup/Applet/EventBus.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QCloseEvent>

#include <memory>

using application::AppEvent;

namespace {

QWidget* namedStandIn(QWidget* page, const char* name)
{
    page->setObjectName(name);
    return page;
}

// Closing the window is the user's confirmation of the summary.
class SummaryWindowStandIn : public QWidget {
public:
    explicit SummaryWindowStandIn(const boost::function<void()>& onConfirm)
        : mBus(new application::EventBus(50)), mOnConfirm(onConfirm)
    {
        setObjectName("summaryWindowStandIn");
        setAttribute(Qt::WA_DeleteOnClose);
    }
    application::EventBus& bus() const { return *mBus; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        if (mOnConfirm)
            mOnConfirm();
    }

private:
    std::unique_ptr<application::EventBus> mBus;
    boost::function<void()> mOnConfirm;
};

} // namespace

std::unique_ptr<QWidget> createWaitingPage(application::service::DO_Repository&, application::EventBus&,
                                           const SmartPtr<application::dm::InquiryRdModelProjection>&)
{
    hx::FullLog(hx::LogWarning) << "waiting view not built yet";
    return std::unique_ptr<QWidget>(namedStandIn(new QWidget, "waitingViewStandIn"));
}

std::unique_ptr<QWidget> createInSessionPage(application::service::DO_Repository&, application::EventBus&,
                                             const SmartPtr<application::dm::LoggedOnUser>&,
                                             const SmartPtr<application::dm::InquiryRdModelProjection>&)
{
    hx::FullLog(hx::LogWarning) << "in-session view not built yet";
    return std::unique_ptr<QWidget>(namedStandIn(new QWidget, "inSessionViewStandIn"));
}

QWidget* openSummaryWindow(application::service::DO_Repository&, const SmartPtr<application::dm::InquiryAbstractValue>&,
                           const std::string&, const boost::function<void()>& onConfirm)
{
    hx::FullLog(hx::LogWarning) << "summary window not built yet";
    auto* window = new SummaryWindowStandIn(onConfirm);
    window->show();
    return window;
}

void endRemoteSupport(application::service::DO_Repository&, application::EventBusEndpoint& poster,
                      const SmartPtr<application::dm::LoggedOnUser>&,
                      const SmartPtr<application::dm::InquiryRdModelProjection>&)
{
    hx::FullLog(hx::LogWarning) << "closing the client not built yet";
    poster.post2EventBus(AppEvent<application::CLOSE_VIEW_EVENT>::create());
}
