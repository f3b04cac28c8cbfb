#include "RemoteClipboardText.h"

#include "ErrorID.h"
#include "remote_access/IRemoteAccessEndpoint.h"

#include <QClipboard>
#include <QGuiApplication>

#include <sstream>

namespace scripted_supporter {

RemoteClipboardText::RemoteClipboardText(service::IRemoteAccessEndpoint& viewer, const StepReport& report)
    : mViewer(viewer), mReport(report)
{
}

void RemoteClipboardText::put(const std::string& text)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        std::ostringstream line;
        line << "clipboard-failed " << hx::dl_ServiceNotSupported;
        return mReport(line.str());
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
    mViewer.offerLocalClipboardRemote();
    mReport("clipboard-offered " + std::to_string(text.size()));
}

} // namespace scripted_supporter
