#pragma once

#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <QWidget>

#include <memory>
#include <string>

// The pages and windows of a support case's screens that the client does not have yet, made where
// the states need them: each logs "<part> not built yet" and is an empty widget named after the
// view it stands for. Main thread.
namespace application {
class EventBusEndpoint;
class EventBus;
namespace service {
class DO_Repository;
}
namespace dm {
class InquiryAbstractValue;
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace dm
} // namespace application

// The waiting view of the case ("waitingViewStandIn").
std::unique_ptr<QWidget> createWaitingPage(application::service::DO_Repository& repository,
                                           application::EventBus& bus,
                                           const SmartPtr<application::dm::InquiryRdModelProjection>& theCase);
// The in-session view of the case ("inSessionViewStandIn").
std::unique_ptr<QWidget> createInSessionPage(application::service::DO_Repository& repository,
                                             application::EventBus& bus,
                                             const SmartPtr<application::dm::LoggedOnUser>& user,
                                             const SmartPtr<application::dm::InquiryRdModelProjection>& theCase);
// A top-level summary window ("summaryWindowStandIn") that owns an event bus of its own, so that
// nothing it posts reaches the machine; it deletes itself when closed and then runs onConfirm.
QWidget* openSummaryWindow(application::service::DO_Repository& repository,
                           const SmartPtr<application::dm::InquiryAbstractValue>& summary,
                           const std::string& geometryKey, const boost::function<void()>& onConfirm);
// Ends the remote support of the user's case from the Rareri-Doza's tray: logs that closing the
// client is not built yet and posts CLOSE_VIEW_EVENT, as the closing does once the case is left.
void endRemoteSupport(application::service::DO_Repository& repository, application::EventBusEndpoint& poster,
                      const SmartPtr<application::dm::LoggedOnUser>& user,
                      const SmartPtr<application::dm::InquiryRdModelProjection>& theCase);
