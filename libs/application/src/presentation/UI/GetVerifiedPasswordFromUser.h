#pragma once
// Asks for a password and lets the dialog close only once the caller's check accepts it: a wrong
// password replaces the text by the retry text and empties the field, as often as the user
// tries. Success reaches the result action on a later turn of the calling thread (with the check
// box's state, false without one); "Abbrechen", Escape, or the dialog going away with its parent
// end the prompt without a result. While the optional retry pause (the milliseconds until the
// next entry is checked) runs, "OK" is greyed out, so that an entry made within it is not
// refused as wrong; the field stays editable. The prompt owns itself while it waits. Main
// thread only.

#include "presentation/UI/QUVbasicDialog.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <QPointer>
#include <QString>

#include <cstdint>
#include <string>

class GetVerifiedPasswordFromUser : public ifQUVdialogResponseInput {
public:
    using Verification = boost::function<bool(const std::string&)>;
    using ResultAction = boost::function<void(bool)>;
    using RetryPause = boost::function<uint64_t()>;

    // The prompt while it waits, so that its owner can close it when it no longer applies.
    static boost::weak_ptr<GetVerifiedPasswordFromUser>
    createAndShow(QWidget* parent, const QString& title, const QString& text, const QString& checkBoxText,
                  const QString& retryText, const Verification& verification, const ResultAction& resultAction,
                  const RetryPause& retryPause = RetryPause());

    // Shows the dialog at once; with an empty check-box text the dialog has no check box.
    GetVerifiedPasswordFromUser(QWidget* parent, const QString& title, const QString& text,
                                const QString& checkBoxText, const QString& retryText,
                                const Verification& verification, const ResultAction& resultAction,
                                const RetryPause& retryPause = RetryPause());
    ~GetVerifiedPasswordFromUser() override;

    void response(bool accepted, const QString& password, bool checked) override;
    // Closes the dialog without a result and lets the prompt go.
    void resetInstance();

private:
    void holdAcceptDuringPause();
    void release();

    QPointer<QUVbasicDialog> mDialog;
    QString mRetryText;
    Verification mVerification;
    ResultAction mResultAction;
    RetryPause mRetryPause;
    boost::shared_ptr<GetVerifiedPasswordFromUser> mSelf;
};
