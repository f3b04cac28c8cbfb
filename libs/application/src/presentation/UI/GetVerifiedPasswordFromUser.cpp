#include "presentation/UI/GetVerifiedPasswordFromUser.h"

#include "delegate/QueuedCalls.h"
#include "threading/Posting.h"

#include <QTimer>

#include <algorithm>
#include <climits>

boost::weak_ptr<GetVerifiedPasswordFromUser>
GetVerifiedPasswordFromUser::createAndShow(QWidget* parent, const QString& title, const QString& text,
                                           const QString& checkBoxText, const QString& retryText,
                                           const Verification& verification, const ResultAction& resultAction,
                                           const RetryPause& retryPause)
{
    boost::shared_ptr<GetVerifiedPasswordFromUser> prompt(new GetVerifiedPasswordFromUser(
        parent, title, text, checkBoxText, retryText, verification, resultAction, retryPause));
    // A dialog that went away at once (its parent died meanwhile) leaves nothing to wait for.
    if (prompt->mDialog)
        prompt->mSelf = prompt;
    return prompt;
}

GetVerifiedPasswordFromUser::GetVerifiedPasswordFromUser(QWidget* parent, const QString& title, const QString& text,
                                                         const QString& checkBoxText, const QString& retryText,
                                                         const Verification& verification,
                                                         const ResultAction& resultAction,
                                                         const RetryPause& retryPause)
    : mRetryText(retryText), mVerification(verification), mResultAction(resultAction), mRetryPause(retryPause)
{
    const QString icon = QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelSecurity);
    mDialog = checkBoxText.isEmpty()
                  ? QUVbasicDialog::createAndShowInputPassword(this, parent, title, icon, text)
                  : QUVbasicDialog::createAndShowInputPasswordwSaveCheckBox(this, parent, title, icon, text,
                                                                            checkBoxText);
    // The dialog dies with its parent without answering: the prompt has nothing left to wait for.
    // Released on the next turn, since the dialog is still being destroyed.
    connect(mDialog, &QObject::destroyed, this, [this] {
        QMetaObject::invokeMethod(this, [this] { release(); }, Qt::QueuedConnection);
    });
    // A prompt opened again within the pause of an earlier one waits for it too.
    holdAcceptDuringPause();
}

GetVerifiedPasswordFromUser::~GetVerifiedPasswordFromUser() = default;

void GetVerifiedPasswordFromUser::response(bool accepted, const QString& password, bool checked)
{
    if (!accepted) {
        if (mDialog) {
            mDialog->reject();
            mDialog->resetInstance();
        }
        release();
        return;
    }
    if (!mVerification || !mVerification(password.toStdString())) {
        QUVbasicDialog::inputPasswordSetNewText(mDialog, mRetryText);
        holdAcceptDuringPause();
        return;
    }
    if (mDialog)
        mDialog->accept();
    // After the click has been handled and the dialog is gone.
    const ResultAction result = mResultAction;
    if (result)
        hx::threading::post2current(hx::delegate::makeFunctorBox([result, checked] { result(checked); }));
    if (mDialog)
        mDialog->resetInstance();
    release();
}

void GetVerifiedPasswordFromUser::holdAcceptDuringPause()
{
    // Without its dialog the prompt is on its way out, and the pause's owner may be gone.
    if (!mDialog || !mRetryPause)
        return;
    const uint64_t waitMs = mRetryPause();
    QUVbasicDialog::inputSetAcceptEnabled(mDialog, waitMs == 0);
    // Looked at again when the wait is over: the pause keeps its own clock.
    if (waitMs > 0)
        QTimer::singleShot(static_cast<int>(std::min<uint64_t>(waitMs, INT_MAX)), this,
                           [this] { holdAcceptDuringPause(); });
}

void GetVerifiedPasswordFromUser::resetInstance()
{
    if (mDialog)
        mDialog->resetInstance();
    release();
}

void GetVerifiedPasswordFromUser::release()
{
    // The last statement of every caller: this may delete the prompt.
    const boost::shared_ptr<GetVerifiedPasswordFromUser> self = std::move(mSelf);
}
