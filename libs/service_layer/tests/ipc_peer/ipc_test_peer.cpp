// A stranger to the product's code: connects to a local socket with Qt alone, sends the text
// given as one line and prints the first line that comes back. Exit 0 with an answer, 1
// without (connection refused or closed), 2 for wrong arguments.
#include <QCoreApplication>
#include <QLocalSocket>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    QCoreApplication application(argc, argv);
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(argv[1]));
    if (!socket.waitForConnected(5000))
        return 1;
    socket.write(QByteArray(argv[2]) + '\n');
    socket.waitForBytesWritten(5000);
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(5000))
            return 1;
    }
    const QByteArray line = socket.readLine();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    return 0;
}
