#include "presentation/UI/AskForConfirmation.h"

#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/UI/WebLinks.h"
#include "service/DO_Repository.h"

#include <boost/weak_ptr.hpp>

using application::dm::LoggedOnUser;
using application::dm::User;

AskForConfirmation::AskForConfirmation(QWidget* parent, application::service::DO_Repository* repository)
    : mParent(parent), mRepository(repository)
{
}

LoggedOnUser::ConfirmationHook AskForConfirmation::confirmationRequestCallbackWithTimeOut()
{
    boost::weak_ptr<int> alive = mAlive;
    return [this, alive](const LoggedOnUser::AnswerCallback& answer, const application::dm::UserIdentity&,
                         const std::string& title, const std::string& text) {
        // A replaced asker must not show its question over a window that may be gone.
        if (alive.expired()) {
            answer(User::NotAskable);
            return;
        }
        ask(answer, title, text);
    };
}

void AskForConfirmation::ask(const LoggedOnUser::AnswerCallback& answer, const std::string& title,
                             const std::string& text)
{
    ::service::ServiceRepository* services = mRepository ? mRepository->services() : nullptr;
    QUVbasicDialog::showYesNoDialog_w_Timeout(
        mParent, QString::fromStdString(title), QString(), QString::fromStdString(text), cTimeoutMs,
        [answer] { answer(User::Yes); }, [answer] { answer(User::No); }, [answer] { answer(User::TimedOut); },
        services, services ? tools::getS3BucketUrl(*services) : QString());
}
