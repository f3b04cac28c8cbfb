#pragma once
// Shows a supporter's general confirmation request to the logged-on user as a yes/no question
// over a window and hands the answer back; unanswered questions time out. Main thread only.
#include "domainmodel/user/LoggedOnUser.h"

class QWidget;
namespace application::service {
class DO_Repository;
}

class AskForConfirmation {
public:
    static constexpr unsigned cTimeoutMs = 60000;

    AskForConfirmation(QWidget* parent, application::service::DO_Repository* repository);
    // The hook for LoggedOnUser::hookGeneralConfirmationRequestFromMainView; it asks only while
    // this object lives.
    application::dm::LoggedOnUser::ConfirmationHook confirmationRequestCallbackWithTimeOut();

private:
    void ask(const application::dm::LoggedOnUser::AnswerCallback& answer, const std::string& title,
             const std::string& text);

    QWidget* mParent;
    application::service::DO_Repository* mRepository;
    boost::shared_ptr<int> mAlive{new int(0)};
};
