#pragma once
// Standard notices several views need: that a session has its maximum number of participants
// (worded for the customer or for a supporter, in red), and the hint on the advantages of logging
// in, which the user can switch off for good with "Nicht mehr anzeigen". Main thread only.

#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

class QWidget;

namespace application::dm {
class Configuration;
}
namespace application::service {
class DO_Repository;
}

class DefaultDialogs {
public:
    using Action = boost::function<void()>;

    // "OK" and Escape run the close action once.
    static void showMaxSessionMemberLimitReachedForClient(QWidget* parent, const Action& closeAction);
    static void showMaxSessionMemberLimitReachedForSupporter(QWidget* parent, const Action& closeAction);
    // "OK" stores the box's state as the hint's suppression, Escape stores nothing. The action
    // runs once the hint has closed either way, or at once when the hint is suppressed.
    static void showLoginAdvantageHint(QWidget* parent, const SmartPtr<application::dm::Configuration>& configuration,
                                       application::service::DO_Repository* repository, const Action& action);
};
