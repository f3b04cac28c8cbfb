#include "presentation/UI/DownloadAndInstallRH.h"

void DownloadAndInstallRH::DownloadAndInstallProgressBar::onKiller()
{
    if (!mKiller.empty())
        mKiller();
}

boost::shared_ptr<DownloadAndInstallRH> DownloadAndInstallRH::create()
{
    return boost::shared_ptr<DownloadAndInstallRH>(new DownloadAndInstallRH(nullptr));
}

DownloadAndInstallRH::DownloadAndInstallRH(QWidget* parent) : mProgress(new DownloadAndInstallProgressBar)
{
    mDialog = QUVbasicDialog::progressCreate(parent, QObject::tr("Installation des Remote-Hosts"),
                                             QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelInfo),
                                             QObject::tr("Erforderliche Daten werden geladen ..."), mProgress.get(),
                                             100);
}

// A dialog still open would outlive the killer's owner: it closes first, without a cancel.
DownloadAndInstallRH::~DownloadAndInstallRH()
{
    disconnect_all();
    mProgress->setKiller({});
    stop();
}

void DownloadAndInstallRH::show(const boost::function<void()>& killer)
{
    mProgress->setKiller(killer);
    if (mDialog)
        mDialog->show();
}

void DownloadAndInstallRH::newValue(int percent)
{
    if (mDialog)
        QUVbasicDialog::progressSet(mDialog, percent);
}

void DownloadAndInstallRH::stop()
{
    if (!mDialog)
        return;
    QUVbasicDialog::progressClose(mDialog);
    mDialog.clear();
}
