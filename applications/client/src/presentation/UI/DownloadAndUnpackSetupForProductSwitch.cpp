#include "presentation/UI/DownloadAndUnpackSetupForProductSwitch.h"

#include "delegate/QueuedCalls.h"
#include "threading/Posting.h"

#include <QObject>

#include <algorithm>
#include <cmath>

DownloadAndUnpackSetupForProductSwitch::DownloadAndInstallProgressBar::~DownloadAndInstallProgressBar()
{
    mOnCancel.clear();
}

void DownloadAndUnpackSetupForProductSwitch::DownloadAndInstallProgressBar::onKiller()
{
    if (!mOnCancel)
        return;
    hx::threading::post2current(hx::delegate::makeFunctorBox(mOnCancel));
}

boost::shared_ptr<DownloadAndUnpackSetupForProductSwitch> DownloadAndUnpackSetupForProductSwitch::create()
{
    return boost::shared_ptr<DownloadAndUnpackSetupForProductSwitch>(new DownloadAndUnpackSetupForProductSwitch(nullptr));
}

DownloadAndUnpackSetupForProductSwitch::DownloadAndUnpackSetupForProductSwitch(QWidget* parent)
    : mCancelHandler(new DownloadAndInstallProgressBar)
{
    mDialog = QUVbasicDialog::progressCreate(
        parent, QObject::tr("Nachladen notwendiger Komponenten"), QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelInfo),
        QObject::tr("Fehlende Softwarekomponenten werden nachgeladen. Um den Start der nächsten Fernwartung zu "
                    "verkürzen, empfehlen wir die Verwendung der passenden Version."),
        mCancelHandler.get(), 100);
}

DownloadAndUnpackSetupForProductSwitch::~DownloadAndUnpackSetupForProductSwitch()
{
    disconnect_all();
    stop();
}

void DownloadAndUnpackSetupForProductSwitch::show(const boost::function<void()>& onCancel)
{
    mCancelHandler->setCallback(onCancel);
    if (mDialog)
        mDialog->show();
    mShown = true;
}

// A shown dialog that is hidden again was closed by the user; it is deleted on a later turn.
void DownloadAndUnpackSetupForProductSwitch::newValue(float percent)
{
    if (mDialog && mShown && !mDialog->isVisible())
        mDialog.clear();
    if (!mDialog || percent == mLastValue)
        return;
    mLastValue = percent;
    // A report outside 0..100 (or none at all) must not overflow the conversion.
    const int value = std::isnan(percent) ? 0 : static_cast<int>(std::clamp(percent, 0.0f, 100.0f));
    QUVbasicDialog::progressSet(mDialog.data(), value);
    if (value >= 100)
        mDialog.clear();
}

void DownloadAndUnpackSetupForProductSwitch::stop()
{
    if (mDialog)
        QUVbasicDialog::progressClose(mDialog.data());
    mDialog.clear();
}
