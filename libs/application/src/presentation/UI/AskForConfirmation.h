#pragma once
// Asks the person at this computer, on behalf of a supporter, whether a request of that
// supporter may go ahead: a yes/no question with the supporter's picture and name, answered as
// 0 (yes), 1 (no, Escape, or an unknown requester), 2 (no answer within 30 s, in the variant
// with time-out) or 4 (not askable: the person was not asked, or gave no answer before the
// question closed), which the supporter's session, unlike 1, does not log as her refusal.
//
// The question comes from the requester, so it is shown as plain text: markup shows literally,
// only "<br/>" and line feeds break the line, and nothing in it becomes a link. Only the supporter
// assigned to the support case this computer takes part in may ask; any other requester (unknown,
// not a supporter, or another supporter) is refused on a later turn, without a dialog: with 1
// when unknown, else with 4.
// A supporter's question that comes while this computer has no active case yet waits up to
// 10 s for the computer to take one (the customer may have just joined the supporter's case),
// and is then judged against that case; one that is still waiting when the asker goes is
// answered with 4 when its wait ends.
// Every request is answered exactly once: when the asker is destroyed, its open questions close
// and are answered with 4 at once, so the caller never waits for a time-out of its own. So do
// they when the client's server connection is lost: the supporter's calls end with it, and an
// answer given afterwards would reach nobody. Once the case they were asked in is no longer this
// computer's active case (the supporter ended it, or the computer took another) they close
// answered as no longer askable: their "Ja" would grant access in a case that is over, and a
// "no" would reach the supporter's session as the person's refusal, which it logs.
// The owners (main window, tray) hook the request callbacks on the logged-on user. The asker
// lives on the interface thread; a request may come on the thread of the repository's objects,
// where the requester is looked up, and its dialog is then shown on the asker's thread.

#include "delegate/CallBack.h"
#include "domainmodel/user/User.h"
#include "domainmodel/values/TypedIdentities.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/DM_AccessTools.h"

#include <QPointer>
#include <QString>

#include <boost/function.hpp>

#include <memory>
#include <string>
#include <vector>

class QUVbasicDialog;
class QWidget;
class ServerConnectionLoss;

namespace application::dm {
class LocalComputerInquiry;
class Supporter;
}

class AskForConfirmation : public hx::delegate::CallBack, public application::DM_AccessTools {
public:
    using UserAnswer = application::dm::User::UserAnswer;
    using AnswerCallback = boost::function<void(UserAnswer)>;
    using RequestCallback = boost::function<void(const AnswerCallback&, const application::dm::UserIdentity&,
                                                 const std::string&, const std::string&)>;

    static constexpr unsigned int cTimeOutMs = 30000;
    // How long a supporter's question waits for this computer to take a case of its own.
    static constexpr unsigned int cOwnCaseWaitMs = 10000;

    // The parent of every dialog, or null for top-level, modeless dialogs.
    AskForConfirmation(QWidget* parent, application::service::DO_Repository& repository);
    ~AskForConfirmation() override;

    // Each call asks at once on the calling thread; once the asker is gone a call does nothing.
    RequestCallback confirmationRequestCallbackWithTimeOut();
    RequestCallback confirmationRequestCallback();

    void askForConfirmationWithTimeOut(const AnswerCallback& answer, const application::dm::UserIdentity& requester,
                                       const std::string& title, const std::string& question);
    void askForConfirmation(const AnswerCallback& answer, const application::dm::UserIdentity& requester,
                            const std::string& title, const std::string& question);

    // The requester was found: a question to the person when it is the supporter of this
    // computer's case, else a refusal on a later turn.
    void foundRequestingUserForTimeOut(const SmartPtr<application::dm::User>& user, const std::string& title,
                                       const std::string& question, const AnswerCallback& answer);
    void foundRequestingUser(const SmartPtr<application::dm::User>& user, const std::string& title,
                             const std::string& question, const AnswerCallback& answer);

    // The dialog's icon text: the question picture without a valid e-mail address, else the
    // avatar id (company account name "#" e-mail for a local admin, the e-mail otherwise).
    static QString labelForQuestionBySupporter(const SmartPtr<application::dm::Supporter>& supporter);
    // The question as the dialog's rich text shows it plainly, with the supporter's display name
    // in place of its lowest place marker.
    static QString text(const std::string& question, const SmartPtr<application::dm::Supporter>& supporter);

    // The dialog shown last and not yet answered; null when there is none.
    QUVbasicDialog* currentDialog() const { return mCurrentDialog; }

private:
    struct OpenQuestion {
        QPointer<QUVbasicDialog> dialog;
        AnswerCallback answer;
        std::string inCase; // the computer's active case when it was asked
    };
    using OpenQuestions = std::vector<std::pair<uint64_t, OpenQuestion>>;

    void ask(const AnswerCallback& answer, const application::dm::UserIdentity& requester, const std::string& title,
             const std::string& question, bool withTimeOut);
    void onFoundRequester(const SmartPtr<application::dm::User>& user, const std::string& title,
                          const std::string& question, const AnswerCallback& answer, bool withTimeOut);
    // What the dialog shows, read from the requester on the thread of his objects.
    struct Question {
        QString title;
        QString icon;
        QString text;
        QString avatarBase;
        ::service::ServiceRepository* services;
        bool withTimeOut;
        std::string inCase;
    };
    Question questionFor(const SmartPtr<application::dm::Supporter>& supporter, const std::string& title,
                         const std::string& question, bool withTimeOut, const std::string& inCase) const;
    void show(const Question& question, const AnswerCallback& answer);
    void judge(const SmartPtr<application::dm::User>& user, const SmartPtr<application::dm::Supporter>& supporter,
               const SmartPtr<application::dm::LocalComputerInquiry>& own, const std::string& title,
               const std::string& question, const AnswerCallback& answer, bool withTimeOut);
    static SmartPtr<application::dm::Supporter> asSupporter(const SmartPtr<application::dm::User>& user);
    static bool isSupporterOfCase(const SmartPtr<application::dm::Supporter>& supporter,
                                  const SmartPtr<application::dm::LocalComputerInquiry>& own);
    void onAnswer(uint64_t question, UserAnswer answer);
    void closeOpenQuestions();
    static void closeAnswering(const OpenQuestions& questions, UserAnswer answer);
    // Watches the computer's case on the thread of its objects; each change is handed to the
    // asker's thread as the identity of the active case, empty without one.
    void followOwnCase(const SmartPtr<application::dm::LocalComputerInquiry>& own);
    void onOwnCaseChanged();
    void closeQuestionsNotIn(const std::string& activeCase);
    static std::string activeCaseOf(const SmartPtr<application::dm::LocalComputerInquiry>& own);
    bool lostConnectionSince(uint64_t losses) const;
    static void answerLater(const AnswerCallback& answer, UserAnswer given);

    QWidget* mParent;
    // The thread the dialogs live on: the one that made the asker.
    SmartPtr<hx::threading::ThreadInfo> mOwner;
    // Look-ups answer through it: once the asker is gone they refuse instead of showing.
    std::shared_ptr<AskForConfirmation*> mSelf;
    QUVbasicDialog* mCurrentDialog = nullptr;
    uint64_t mLastQuestion = 0;
    // The questions on display, by number, in the order they were asked.
    OpenQuestions mOpen;
    // How often the server connection was lost: a question on its way to the screen at a loss
    // is refused.
    uint64_t mConnectionLosses = 0;
    std::unique_ptr<ServerConnectionLoss> mConnectionLoss;
};
