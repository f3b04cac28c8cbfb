#pragma once
// The progress window of a Rareri-Doza download and installation that the customer allowed
// during a session: "Installation des Remote-Hosts" with a bar from 0 to 100. The installer
// feeds it percent and stops it; "Abbrechen", Escape or the close button run the killer given
// to show() once. Destroying the object closes a dialog that is still open, so that nothing
// destroyed is called afterwards. Main thread.

#include "delegate/CallBack.h"
#include "presentation/UI/QUVbasicDialog.h"

#include <QPointer>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

class DownloadAndInstallRH : public hx::delegate::CallBack {
public:
    class DownloadAndInstallProgressBar : public ifProgressBar {
    public:
        void onKiller() override;
        void setKiller(const boost::function<void()>& killer) { mKiller = killer; }

    private:
        boost::function<void()> mKiller;
    };

    static boost::shared_ptr<DownloadAndInstallRH> create();
    explicit DownloadAndInstallRH(QWidget* parent);
    ~DownloadAndInstallRH() override;

    void show(const boost::function<void()>& killer);
    void newValue(int percent);
    void stop();
    // The dialog while it exists.
    QUVbasicDialog* dialog() const { return mDialog.data(); }

private:
    QPointer<QUVbasicDialog> mDialog;
    boost::shared_ptr<DownloadAndInstallProgressBar> mProgress;
};
