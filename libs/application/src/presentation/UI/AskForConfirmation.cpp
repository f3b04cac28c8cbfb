#include "presentation/UI/AskForConfirmation.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/inquiry/OwnCaseWait.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/UI/HastyAnswerGuard.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/UI/ServerConnectionLoss.h"
#include "presentation/UI/WebLinks.h"
#include "service/DO_Repository.h"
#include "auth/SupporterRole.h"
#include "delegate/QueuedCalls.h"
#include "log/FullLog.h"
#include "threading/Posting.h"
#include "tools/Identifiers.h"
#include "tools/PeerTexts.h"

#include <QRegularExpression>

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <utility>

AskForConfirmation::AskForConfirmation(QWidget* parent, application::service::DO_Repository& repository)
    : application::DM_AccessTools(&repository), mParent(parent), mOwner(hx::threading::currentThreadInfo()),
      mSelf(std::make_shared<AskForConfirmation*>(this)),
      mConnectionLoss(std::make_unique<ServerConnectionLoss>(repository, [this] {
          ++mConnectionLosses;
          closeOpenQuestions();
      }))
{
}

AskForConfirmation::~AskForConfirmation()
{
    mConnectionLoss.reset();
    disconnect_all();
    mSelf.reset();
    closeOpenQuestions();
}

// Nobody can answer these any more (the asker goes, or the supporter's calls went with the
// server connection): the callers hear now rather than never that they can no longer be asked,
// which no session takes for the person's refusal, and a "Ja" given later is not thrown away
// unseen.
void AskForConfirmation::closeOpenQuestions()
{
    mCurrentDialog = nullptr;
    closeAnswering(std::exchange(mOpen, {}), application::dm::User::NotAskable);
}

void AskForConfirmation::closeAnswering(const OpenQuestions& questions, UserAnswer answer)
{
    for (const auto& [number, question] : questions) {
        if (question.dialog)
            question.dialog->resetInstance();
        question.answer(answer);
    }
}

// The supporter may end the case without a word to this computer: the case leaving the computer
// is all it hears of it.
void AskForConfirmation::followOwnCase(const SmartPtr<application::dm::LocalComputerInquiry>& own)
{
    own->getChangeEvent().disconnect(this);
    own->getChangeEvent().connect(this, &AskForConfirmation::onOwnCaseChanged, hx::threading::currentThreadInfo());
}

void AskForConfirmation::onOwnCaseChanged()
{
    const std::string active = activeCaseOf(objects()->findLocal<application::dm::LocalComputerInquiry>());
    const std::weak_ptr<AskForConfirmation*> self = mSelf;
    hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([self, active] {
        if (const auto asker = self.lock())
            (*asker)->closeQuestionsNotIn(active);
    }));
}

void AskForConfirmation::closeQuestionsNotIn(const std::string& activeCase)
{
    OpenQuestions ended;
    for (auto open = mOpen.begin(); open != mOpen.end();) {
        if (open->second.inCase == activeCase) {
            ++open;
            continue;
        }
        if (open->second.dialog.data() == mCurrentDialog)
            mCurrentDialog = nullptr;
        ended.push_back(std::move(*open));
        open = mOpen.erase(open);
    }
    closeAnswering(ended, application::dm::User::NotAskable);
}

std::string AskForConfirmation::activeCaseOf(const SmartPtr<application::dm::LocalComputerInquiry>& own)
{
    const SmartPtr<application::dm::InquiryRdModelProjection> inquiry =
        own && own->withinActiveInquiry() ? own->currentInquiry() : SmartPtr<application::dm::InquiryRdModelProjection>();
    return inquiry ? inquiry->identity() : std::string();
}

AskForConfirmation::RequestCallback AskForConfirmation::confirmationRequestCallbackWithTimeOut()
{
    return hx::delegate::guardedCall(this, &AskForConfirmation::askForConfirmationWithTimeOut);
}

AskForConfirmation::RequestCallback AskForConfirmation::confirmationRequestCallback()
{
    return hx::delegate::guardedCall(this, &AskForConfirmation::askForConfirmation);
}

void AskForConfirmation::askForConfirmationWithTimeOut(const AnswerCallback& answer,
                                                       const application::dm::UserIdentity& requester,
                                                       const std::string& title, const std::string& question)
{
    ask(answer, requester, title, question, true);
}

void AskForConfirmation::askForConfirmation(const AnswerCallback& answer, const application::dm::UserIdentity& requester,
                                            const std::string& title, const std::string& question)
{
    ask(answer, requester, title, question, false);
}

void AskForConfirmation::ask(const AnswerCallback& answer, const application::dm::UserIdentity& requester,
                             const std::string& title, const std::string& question, bool withTimeOut)
{
    const std::weak_ptr<AskForConfirmation*> self = mSelf;
    const uint64_t losses = mConnectionLosses;
    auto found = [self, losses, title, question, answer, withTimeOut](const SmartPtr<application::dm::User>& user) {
        const auto asker = self.lock();
        if (asker && !(*asker)->lostConnectionSince(losses))
            (*asker)->onFoundRequester(user, title, question, answer, withTimeOut);
        else
            answer(application::dm::User::NotAskable);
    };
    // An unknown requester is refused as the person's "no" would be.
    auto notFound = [answer](hx::ErrorID) { answerLater(answer, application::dm::User::No); };
    objects()->findUser(requester, found, application::dm::DO_Binder::bindLogError(requester, "findUser", notFound));
}

void AskForConfirmation::foundRequestingUserForTimeOut(const SmartPtr<application::dm::User>& user, const std::string& title,
                                                       const std::string& question, const AnswerCallback& answer)
{
    onFoundRequester(user, title, question, answer, true);
}

void AskForConfirmation::foundRequestingUser(const SmartPtr<application::dm::User>& user, const std::string& title,
                                             const std::string& question, const AnswerCallback& answer)
{
    onFoundRequester(user, title, question, answer, false);
}

// The session asks its first customer the moment he joins, which can be a little before his
// computer has taken the case as its own: without a case yet, the question waits for one.
void AskForConfirmation::onFoundRequester(const SmartPtr<application::dm::User>& user, const std::string& title,
                                          const std::string& question, const AnswerCallback& answer, bool withTimeOut)
{
    const SmartPtr<application::dm::Supporter> supporter = asSupporter(user);
    const SmartPtr<application::dm::LocalComputerInquiry> own =
        objects()->findLocal<application::dm::LocalComputerInquiry>();
    if (!supporter || !own || own->withinActiveInquiry())
        return judge(user, supporter, own, title, question, answer, withTimeOut);
    const std::weak_ptr<AskForConfirmation*> self = mSelf;
    const uint64_t losses = mConnectionLosses;
    application::dm::OwnCaseWait::start(own, cOwnCaseWaitMs,
                                        [self, losses, user, supporter, own, title, question, answer, withTimeOut] {
                                            const auto asker = self.lock();
                                            if (asker && !(*asker)->lostConnectionSince(losses))
                                                (*asker)->judge(user, supporter, own, title, question, answer,
                                                                withTimeOut);
                                            else
                                                answer(application::dm::User::NotAskable);
                                        });
}

// A question still on its way to the screen (its supporter looked up, or the computer's case
// waited for) when the server connection went came over a call that went with it.
bool AskForConfirmation::lostConnectionSince(uint64_t losses) const
{
    return mConnectionLosses != losses;
}

void AskForConfirmation::judge(const SmartPtr<application::dm::User>& user,
                               const SmartPtr<application::dm::Supporter>& supporter,
                               const SmartPtr<application::dm::LocalComputerInquiry>& own, const std::string& title,
                               const std::string& question, const AnswerCallback& answer, bool withTimeOut)
{
    if (!isSupporterOfCase(supporter, own)) {
        hx::FullLog(hx::LogWarning) << "[AskForConfirmation] '" << (user ? user->getIdentity() : std::string())
                                    << "' is not the supporter of this computer's support case: refused";
        return answerLater(answer, application::dm::User::NotAskable);
    }
    followOwnCase(own);
    show(questionFor(supporter, title, question, withTimeOut, activeCaseOf(own)), answer);
}

SmartPtr<application::dm::Supporter> AskForConfirmation::asSupporter(const SmartPtr<application::dm::User>& user)
{
    return SmartPtr<application::dm::Supporter>(
        user && user->isSupporter() ? dynamic_cast<application::dm::Supporter*>(user.get()) : nullptr);
}

bool AskForConfirmation::isSupporterOfCase(const SmartPtr<application::dm::Supporter>& supporter,
                                           const SmartPtr<application::dm::LocalComputerInquiry>& own)
{
    if (!supporter || !own || !own->withinActiveInquiry())
        return false;
    const SmartPtr<application::dm::InquiryRdModelProjection> inquiry = own->currentInquiry();
    return inquiry && inquiry->isAssignedSupporterIdentity(supporter);
}

AskForConfirmation::Question AskForConfirmation::questionFor(const SmartPtr<application::dm::Supporter>& supporter,
                                                            const std::string& title, const std::string& question,
                                                            bool withTimeOut, const std::string& inCase) const
{
    ::service::ServiceRepository* repository = services();
    // The window manager draws the title the supporter gives.
    return Question{tools::withDirectionControlsVisible(QString::fromUtf8(title.c_str())),
                    labelForQuestionBySupporter(supporter),
                    text(question, supporter),
                    repository ? tools::getS3BucketUrl(*repository) : QString(),
                    repository,
                    withTimeOut,
                    inCase};
}

void AskForConfirmation::show(const Question& question, const AnswerCallback& answer)
{
    // The requester is looked up on the thread of the objects that asked; the dialog belongs to
    // the asker's own (interface) thread.
    if (hx::threading::currentThreadInfo().get() != mOwner.get()) {
        const std::weak_ptr<AskForConfirmation*> self = mSelf;
        const bool posted = hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([self, question, answer] {
            if (const auto asker = self.lock())
                (*asker)->show(question, answer);
            else
                answer(application::dm::User::NotAskable);
        }));
        if (!posted)
            answerLater(answer, application::dm::User::NotAskable);
        return;
    }
    const uint64_t number = ++mLastQuestion;
    const boost::function<void(uint64_t, UserAnswer)> answered =
        hx::delegate::guardedCall(this, &AskForConfirmation::onAnswer);
    const QUVbasicDialog::Action yes = boost::bind(answered, number, application::dm::User::Yes);
    const QUVbasicDialog::Action no = boost::bind(answered, number, application::dm::User::No);
    QUVbasicDialog* dialog =
        question.withTimeOut
            ? QUVbasicDialog::showYesNoDialog_w_Timeout(mParent, question.title, question.icon, question.text, cTimeOutMs,
                                                        yes, no, boost::bind(answered, number, application::dm::User::TimedOut),
                                                        question.services, question.avatarBase)
            : QUVbasicDialog::showYesNoDialog(mParent, question.title, question.icon, question.text, yes, no,
                                              question.services, question.avatarBase);
    // The supporter's question comes when he sends it, perhaps amid the person's typing.
    HastyAnswerGuard::guard(dialog);
    mOpen.push_back({number, OpenQuestion{dialog, answer, question.inCase}});
    mCurrentDialog = dialog;
}

void AskForConfirmation::onAnswer(uint64_t question, UserAnswer answer)
{
    mCurrentDialog = nullptr;
    const auto open = std::find_if(mOpen.begin(), mOpen.end(), [question](const auto& entry) { return entry.first == question; });
    if (open == mOpen.end())
        return;
    const AnswerCallback callback = open->second.answer;
    mOpen.erase(open);
    callback(answer);
}

void AskForConfirmation::answerLater(const AnswerCallback& answer, UserAnswer given)
{
    hx::threading::post2thread(hx::threading::currentThreadInfo(),
                               hx::delegate::makeFunctorBox([answer, given] { answer(given); }));
}

QString AskForConfirmation::labelForQuestionBySupporter(const SmartPtr<application::dm::Supporter>& supporter)
{
    const QString email = supporter ? QString::fromUtf8(supporter->email().c_str()) : QString();
    if (!tools::isEmailAddress(email))
        return QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelQuestion);
    if (supporter->supporterRole() & service::localAdmin)
        return QString::fromUtf8(
            Label_w_Gravatar::createAvatarObjectID(supporter->companyAccountNameIdentity().name(), supporter->email()).c_str());
    return email;
}

QString AskForConfirmation::text(const std::string& question, const SmartPtr<application::dm::Supporter>& supporter)
{
    // Escaped first, so that nothing of the requester's text is markup but the line breaks.
    QString shown = tools::withDirectionControlsVisible(QString::fromUtf8(question.c_str())).toHtmlEscaped();
    shown.replace(QStringLiteral("&lt;br/&gt;"), QStringLiteral("<br/>"));
    shown.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    static const QRegularExpression marker(QStringLiteral("%[0-9]"));
    if (!shown.contains(marker))
        return shown;
    const QString name = supporter ? QString::fromUtf8(supporter->displayName().c_str()) : QString();
    return tools::leftToRightSentence(shown.arg(tools::peerPartOfSentence(name).toHtmlEscaped(), 0, QLatin1Char(' ')));
}
