#include "presentation/UI/DesktopOpener.h"

#include "log/FullLog.h"
#include "threading/unix/ProcessOptions_unix.h"
#include "threading/unix/ProcessTools_unix.h"
#include "threading/unix/Process_unix.h"

#include <mutex>

namespace tools {

namespace {

std::mutex gOpenerLock;

DesktopOpener& openerSlot()
{
    static DesktopOpener opener = programOpener();
    return opener;
}

} // namespace

DesktopOpener programOpener(const std::string& program)
{
    return [program](const QUrl& url) {
        hx::threading::ProcessOptions options;
        options.setArgumentVector({program, url.toEncoded().toStdString()});
        // The browser or file manager it starts outlives the client's terminal, as opened apart.
        options.setOwnSession(true);
        hx::threading::Process process;
        if (process.executeProcess(options) != hx::NoError) {
            hx::FullLog(hx::LogError) << "[DesktopOpener] could not start " << program << std::endl;
            return false;
        }
        hx::threading::collectInBackground(process.getProcessId());
        return true;
    };
}

bool openInDesktop(const QUrl& url)
{
    DesktopOpener opener;
    {
        std::lock_guard<std::mutex> hold(gOpenerLock);
        opener = openerSlot();
    }
    return opener(url);
}

void setDesktopOpener(DesktopOpener opener)
{
    std::lock_guard<std::mutex> hold(gOpenerLock);
    openerSlot() = opener ? std::move(opener) : programOpener();
}

} // namespace tools
