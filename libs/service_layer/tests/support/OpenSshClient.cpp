#include "support/OpenSshClient.h"

#include "support/TempFolder.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>
#include <unistd.h>

namespace test_support {
namespace {

// A child without a controlling terminal, so that ssh can ask no one but SSH_ASKPASS.
class SessionProcess : public QProcess {
protected:
    void setupChildProcess() override { ::setsid(); }
};

} // namespace

ProgramRun runProgram(const QString& program, const QStringList& arguments, const std::string& input,
                      const QStringList& environment, int seconds)
{
    SessionProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const QString& setting : environment)
        variables.insert(setting.section('=', 0, 0), setting.section('=', 1));
    process.setProcessEnvironment(variables);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForStarted())
        return run;
    process.write(input.data(), qint64(input.size()));
    process.closeWriteChannel();
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
    }
    const QByteArray output = process.readAll();
    run.output.assign(output.constData(), std::size_t(output.size()));
    if (process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::Timedout)
        run.exitCode = process.exitCode();
    return run;
}

ProgramRun runWithPassword(const TempFolder& folder, const std::string& password, const QString& program,
                           const QStringList& arguments, int seconds)
{
    writeFile(folder / "password", password + "\n");
    writeFile(folder / "askpass", "#!/bin/sh\ncat '" + (folder / "password") + "'\n");
    ::chmod((folder / "askpass").c_str(), 0700);
    // sftp's batch file turns batch mode on for ssh, unless it was set before.
    const QStringList options = {"-o", "BatchMode=no", "-o", "StrictHostKeyChecking=no",
                                 "-o", "UserKnownHostsFile=/dev/null", "-o", "NumberOfPasswordPrompts=1",
                                 "-o", "PreferredAuthentications=password", "-o", "ConnectTimeout=30"};
    return runProgram(program, options + arguments, {},
                      {"SSH_ASKPASS=" + QString::fromStdString(folder / "askpass"), "SSH_ASKPASS_REQUIRE=force",
                       "DISPLAY="},
                      seconds);
}

ProgramRun runSftpBatch(const TempFolder& folder, const sl::Url& url, const std::string& password,
                        const std::string& commands, const QStringList& options, int seconds)
{
    writeFile(folder / "commands", commands);
    return runWithPassword(folder, password, "sftp",
                           options + QStringList{"-b", QString::fromStdString(folder / "commands"), "-P",
                                                 QString::fromStdString(url.getPort()),
                                                 QString::fromStdString(url.getLogin() + "@" + url.getServer())},
                           seconds);
}

std::string scannedRsaHostKey(const std::string& server, const std::string& port)
{
    // Its comment lines on standard error read as comments to ssh-keygen as well.
    return runProgram("ssh-keyscan", {"-t", "rsa", "-p", QString::fromStdString(port), QString::fromStdString(server)})
        .output;
}

std::string md5Fingerprint(const std::string& knownHosts)
{
    const ProgramRun print = runProgram("ssh-keygen", {"-l", "-E", "md5", "-f", "-"}, knownHosts);
    const std::size_t start = print.output.find("MD5:");
    if (print.exitCode != 0 || start == std::string::npos)
        return {};
    return print.output.substr(start, print.output.find(' ', start) - start);
}

} // namespace test_support
