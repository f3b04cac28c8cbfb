#include "tools/TextEncoding.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

namespace hx {

namespace {

// The bytes up to the first zero byte.
std::string uptoZero(const QByteArray& bytes) { return std::string(bytes.constData()); }

} // namespace

std::string AnsiToUtf8(const std::string& text) { return uptoZero(QString::fromLocal8Bit(text.c_str()).toUtf8()); }

std::string Utf8ToAnsi(const std::string& text) { return uptoZero(QString::fromUtf8(text.c_str()).toLocal8Bit()); }

namespace basic_service {

std::string getMD5HashAsHex(const std::string& text)
{
    const QByteArray latin1 = QString::fromStdString(text).trimmed().toLower().toLatin1();
    return QCryptographicHash::hash(latin1, QCryptographicHash::Md5).toHex().toStdString();
}

} // namespace basic_service
} // namespace hx
