#include "presentation/UI/GetVerifiedPasswordFromUser.h"

#include "delegate/QueuedCalls.h"
#include "threading/Posting.h"

void GetVerifiedPasswordFromUser::createAndShow(QWidget* parent, const QString& title, const QString& text,
                                                const QString& checkBoxText, const QString& retryText,
                                                const Verification& verification, const ResultAction& resultAction)
{
    boost::shared_ptr<GetVerifiedPasswordFromUser> prompt(new GetVerifiedPasswordFromUser(
        parent, title, text, checkBoxText, retryText, verification, resultAction));
    // A dialog that went away at once (its parent died meanwhile) leaves nothing to wait for.
    if (prompt->mDialog)
        prompt->mSelf = prompt;
}

GetVerifiedPasswordFromUser::GetVerifiedPasswordFromUser(QWidget* parent, const QString& title, const QString& text,
                                                         const QString& checkBoxText, const QString& retryText,
                                                         const Verification& verification,
                                                         const ResultAction& resultAction)
    : mRetryText(retryText), mVerification(verification), mResultAction(resultAction)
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
