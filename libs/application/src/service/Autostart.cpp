#include "service/Autostart.h"

#include "delegate/QueuedCalls.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "io/unix/OthersWrites.h"
#include "io/unix/OwnFolders.h"
#include "io/unix/RegularFile.h"
#include "io/unix/SyncFolder.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "service/ServiceRepository.h"
#include "service/private/UpdateService.h"
#include "startup/ProductInfo.h"
#include "startup/RepositoryGuard.h"
#include "threading/Posting.h"
#include "threading/Threads.h"
#include "StartModes.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace service {

namespace {

enum class Agent { always, once };

std::string fileName(Agent agent)
{
    return std::string(Autostart::cLabel) + (agent == Agent::once ? ".once.desktop" : ".desktop");
}

std::string agentFile(Agent agent)
{
    const std::string config = hx::io::OwnFolders::userConfigFolder();
    return config.empty() ? config : config + "/autostart/" + fileName(agent);
}

// The path the process start recorded, else the one the system gives for this process.
std::string runningExecutable()
{
    const std::string& recorded = hx::io::Path::mProcessPathWithName;
    return recorded.empty() ? hx::io::getProcessPathWithName() : recorded;
}

// An absolute path a desktop entry can carry: UTF-8 without control characters, which no
// line of the file may hold.
bool fitsADesktopEntry(const std::string& text)
{
    if (text.empty() || text[0] != '/')
        return false;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    return QString::fromUtf8(text.data(), static_cast<int>(text.size())).toUtf8().toStdString() == text;
}

// The program as the one quoted argument of "Exec": inside the double quotes '"', '`', '$'
// and '\' get a backslash, then the value's own escaping doubles every backslash; "%" would
// start a field code and is doubled.
std::string execValue(const std::string& program)
{
    std::string quoted = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        if (c == '\\')
            quoted += "\\\\\\";
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// The entry starts an absolute program that is the running executable or lies below one of
// the product repository's roots; any other program named by an update description is
// refused.
bool mayStart(const std::string& program)
{
    if (program == runningExecutable())
        return true;
    if (program.empty() || program[0] != '/')
        return false;
    for (const std::string& root : {melko::ProductInfo::getGlobalRoot(), melko::ProductInfo::getUserRoot()}) {
        if (program.compare(0, root.size(), root) == 0 && melko::RepositoryGuard::liesBelow(root, program))
            return true;
    }
    return false;
}

// Writes the agent's entry for the program, replacing the file as a whole.
void writeAutostartEntry(Agent agent, const std::string& program)
{
    if (!fitsADesktopEntry(program)) {
        hx::FullLog(hx::LogError) << "autostart: the program path cannot be written into a desktop entry" << std::endl;
        return;
    }
    std::string why;
    const std::string folder = hx::io::OwnFolders::userConfig({"autostart"}, why);
    if (folder.empty()) {
        hx::FullLog(hx::LogError) << "autostart: no autostart folder: " << (why.empty() ? "no home" : why) << std::endl;
        return;
    }
    const std::string entry = "[Desktop Entry]\nType=Application\nName=" + std::string(quvenal::DefaultProductName) +
        "\nExec=" + execValue(program) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    // The flush before the commit: Qt's commit drops the error of its own last flush and would
    // put a cut entry in place. The session runs what the entry names, so nobody else may write
    // to it, whatever the umask.
    QSaveFile file(QString::fromStdString(folder + "/" + fileName(agent)));
    if (!file.open(QIODevice::WriteOnly) || !hx::io::withholdWritesOfOthers(file.handle()) ||
        file.write(entry.data(), static_cast<qint64>(entry.size())) < 0 || !file.flush() || !file.commit()) {
        hx::FullLog(hx::LogError) << "autostart: " << hx::printableText(file.fileName().toStdString())
                                  << " cannot be written: " << file.errorString().toStdString() << std::endl;
        return;
    }
    // Qt syncs the entry's text, not its name: a power loss soon after would take the start away.
    hx::io::syncFolder(folder);
}

// A boolean of the entry as the desktop's key-file reader takes it.
bool isBooleanValue(const QByteArray& value, bool wanted)
{
    return wanted ? (value == "true" || value == "1") : (value == "false" || value == "0");
}

// Whether the desktop's session settings turned the entry off in the file itself: "Hidden=true"
// in the "[Desktop Entry]" group makes the session treat the entry as deleted, and
// "X-GNOME-Autostart-enabled=false" switches it off. Spaces around the equals sign count for
// nothing; keys of other groups and comments are not the entry's, and of a key given twice the
// last line holds, as the desktop's reader takes it.
bool turnedOffByTheDesktop(const QByteArray& text)
{
    bool inEntryGroup = false;
    QByteArray hidden;
    QByteArray enabled;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('['))
            inEntryGroup = line == "[Desktop Entry]";
        const int equals = line.indexOf('=');
        if (!inEntryGroup || line.startsWith('#') || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        if (key == "Hidden")
            hidden = line.mid(equals + 1).trimmed();
        else if (key == "X-GNOME-Autostart-enabled")
            enabled = line.mid(equals + 1).trimmed();
    }
    return isBooleanValue(hidden, true) || isBooleanValue(enabled, false);
}

// An entry the product cannot read still counts as there: only what the file says turns it off.
// Only a regular file is read, as the open of a pipe at the name would wait for a writer for
// good. A real entry is a few lines; the read stops long after them, so that no odd file is
// read whole.
bool isEnabled(Agent agent)
{
    constexpr qint64 cMostEntryBytes = 64 * 1024;
    const std::string file = agentFile(agent);
    if (file.empty() || !QFile::exists(QString::fromStdString(file)))
        return false;
    QFile entry;
    const int fd = hx::io::openRegularFollowingLinks(file, O_RDONLY);
    if (fd < 0 || !entry.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return true;
    }
    return !turnedOffByTheDesktop(entry.read(cMostEntryBytes));
}

void disable(Agent agent)
{
    hx::FullLog(hx::LogProfile) << "disableAutostart" << std::endl;
    const std::string file = agentFile(agent);
    // The removal has to outlast a power loss as a new entry does: a start the person turned off
    // would otherwise be back at the next login.
    if (!file.empty() && QFile::remove(QString::fromStdString(file)))
        hx::io::syncFolderOf(file);
}

// The update service's answer, on the thread that enabled the agent: the first entry point
// names the program, unless the list is empty or the program may not be started. An agent
// disabled meanwhile stays disabled. The program comes from the update description and is
// named escaped, so that a line end in it starts no log line of its own.
void enableWithFoundUpdates(hx::ErrorID, const std::vector<IUpdateComponent::EntryPoint>& found, Agent agent)
{
    std::string program = runningExecutable();
    if (!found.empty()) {
        if (mayStart(found.front().entry))
            program = found.front().entry;
        else
            hx::FullLog(hx::LogError) << "autostart: '" << hx::printableText(found.front().entry)
                                      << "' lies outside of the product repository and is not started" << std::endl;
    }
    hx::FullLog(hx::LogProfile) << "enableAutostart, for '" << hx::printableText(program) << "'" << std::endl;
    if (isEnabled(agent))
        writeAutostartEntry(agent, program);
}

void enable(Agent agent, ServiceRepository* services, melko::COMPONENT_ROLE role, const std::string& address)
{
    hx::FullLog(hx::LogProfile) << "enableAutostart" << std::endl;
    writeAutostartEntry(agent, runningExecutable());
    const SmartPtr<UpdateService> updates = services ? services->instance<UpdateService>() : SmartPtr<UpdateService>();
    if (!updates)
        return;
    melko::VersionInfo running;
    running.initMin(hx::io::getModuleVersion(runningExecutable()));
    const SmartPtr<hx::threading::ThreadInfo> home = hx::threading::currentThreadInfo();
    updates->findApps(role, UpdateService::generationRange(running.part(0)), sl::Url(address),
                      [home, agent](hx::ErrorID code, const std::vector<IUpdateComponent::EntryPoint>& found) {
                          hx::threading::post2thread(home, hx::delegate::makeFunctorBox([code, found, agent] {
                                                         enableWithFoundUpdates(code, found, agent);
                                                     }));
                      });
}

} // namespace

void Autostart::enableAlways(ServiceRepository* services, melko::COMPONENT_ROLE role, const std::string& updateAddress)
{
    enable(Agent::always, services, role, updateAddress);
}

void Autostart::enableOnce(ServiceRepository* services, melko::COMPONENT_ROLE role, const std::string& updateAddress)
{
    enable(Agent::once, services, role, updateAddress);
}

void Autostart::disableAlways()
{
    disable(Agent::always);
}

void Autostart::disableOnce()
{
    disable(Agent::once);
}

bool Autostart::isAlwaysEnabled()
{
    return isEnabled(Agent::always);
}

bool Autostart::isOnceEnabled()
{
    return isEnabled(Agent::once);
}

std::string Autostart::alwaysFile()
{
    return agentFile(Agent::always);
}

std::string Autostart::onceFile()
{
    return agentFile(Agent::once);
}

} // namespace service
