#pragma once
// The progress dialog shown while the setup of another product generation is downloaded: the
// information icon, an explanation, a bar from 0 to 100 and "Abbrechen". The version-switch
// state feeds it percentages and hands it what to do on a cancel. It closes itself at 100 or
// more; a closed dialog takes no further values, and a wrapper that goes while its dialog is
// open closes that dialog first, so the dialog never calls into a handler that is gone.
// Main thread.
#include "delegate/CallBack.h"
#include "presentation/UI/QUVbasicDialog.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <QPointer>

class DownloadAndUnpackSetupForProductSwitch : public hx::delegate::CallBack {
public:
    // Hears the dialog's cancel and runs the callback on a later turn, after the click.
    class DownloadAndInstallProgressBar : public ifProgressBar {
    public:
        ~DownloadAndInstallProgressBar() override;
        void setCallback(const boost::function<void()>& onCancel) { mOnCancel = onCancel; }
        void onKiller() override;

    private:
        boost::function<void()> mOnCancel;
    };

    static boost::shared_ptr<DownloadAndUnpackSetupForProductSwitch> create();

    explicit DownloadAndUnpackSetupForProductSwitch(QWidget* parent);
    ~DownloadAndUnpackSetupForProductSwitch() override;

    void show(const boost::function<void()>& onCancel);
    void newValue(float percent);
    void stop();

    // The dialog while it is open; null once it has closed.
    QUVbasicDialog* dialog() const { return mDialog.data(); }

private:
    QPointer<QUVbasicDialog> mDialog;
    boost::shared_ptr<DownloadAndInstallProgressBar> mCancelHandler;
    // Below any report, so that a first report of 100 closes the dialog as well.
    float mLastValue = -1.0f;
    bool mShown = false;
};
