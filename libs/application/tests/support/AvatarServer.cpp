#include "support/AvatarServer.h"

#include "private/PerformSleep.h"
#include "support/TrustedAuthority.h"

#include <QColor>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImage>

#include <cstdlib>
#include <utility>

namespace test_support {

bool avatarServeUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms)
        hx::performSleepEx(5);
    return done();
}

void avatarServeFor(int ms)
{
    avatarServeUntil([] { return false; }, ms);
}

std::string avatarMd5(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

AvatarServer::AvatarServer()
{
    for (const auto& [name, colour] : {std::pair<const char*, QColor>{"red.png", Qt::red},
                                       {"green.png", Qt::green},
                                       {"blue.png", Qt::blue}}) {
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(colour);
        picture.save(QString::fromStdString(mFolder / name));
    }
    routes("{}");
    mProcess.setProcessChannelMode(QProcess::SeparateChannels);
    mProcess.start("python3", {MELKO_AVATAR_SERVER_PY, QString::fromStdString(mFolder.path())});
    // Waits on the pipe itself: in a test program without the application, whose main thread is
    // the one that runs Qt's events in the wait, nothing else reads it.
    avatarServeUntil(
        [this] {
            mProcess.waitForReadyRead(10);
            return readLines(), mPort != 0 || mProcess.state() == QProcess::NotRunning;
        },
        30000);
    trustAuthority(mFolder / "ca.pem");
}

AvatarServer::~AvatarServer()
{
    mProcess.kill();
    mProcess.waitForFinished(5000);
}

std::string AvatarServer::error()
{
    return mProcess.readAllStandardError().toStdString();
}

QString AvatarServer::base(const char* scheme) const
{
    return QString("%1://127.0.0.1:%2").arg(scheme).arg(mPort);
}

void AvatarServer::routes(const std::string& json)
{
    writeFile(mFolder / "routes.json", json);
}

const std::vector<std::string>& AvatarServer::requests()
{
    readLines();
    return mRequests;
}

void AvatarServer::readLines()
{
    mBuffer += mProcess.readAllStandardOutput().toStdString();
    for (size_t end; (end = mBuffer.find('\n')) != std::string::npos; mBuffer.erase(0, end + 1)) {
        const std::string line = mBuffer.substr(0, end);
        if (line.rfind("port ", 0) == 0)
            mPort = std::atoi(line.c_str() + 5);
        else
            mRequests.push_back(line);
    }
}

} // namespace test_support
