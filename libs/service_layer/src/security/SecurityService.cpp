#include "security/SecurityService.h"

#include "tools/ConstantTime.h"
#include "tools/RandomPatterns.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

namespace service {

namespace {

const std::string cSaltPattern(8, '~');
const std::string cRandomPasswordPattern(16, '~');

} // namespace

SecurityService::Pair SecurityService::encryptPswd(const std::string& password)
{
    return encryptPswd(password, std::createUniqueWithSpecialChars(cSaltPattern));
}

SecurityService::Pair SecurityService::encryptPswd(const std::string& password, const std::string& salt)
{
    // Invalid UTF-8 is hashed as the replacement character, as the stored hashes were made.
    const std::string joined = password + salt;
    const QByteArray bytes = QString::fromUtf8(joined.data(), static_cast<int>(joined.size())).toUtf8();
    const QByteArray hex = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    return {std::string(hex.constData(), static_cast<size_t>(hex.size())), salt};
}

SecurityService::Pair SecurityService::encryptPswd(const std::string& password, const Pair& stored)
{
    return stored.second.empty() ? encryptPswd(password) : encryptPswd(password, stored.second);
}

SecurityService::Pair SecurityService::randomPswd()
{
    return encryptPswd(std::createUniqueWithSpecialChars(cRandomPasswordPattern));
}

bool SecurityService::verifyPswd(const Pair& stored, const std::string& password)
{
    const Pair typed = encryptPswd(password, stored.second);
    return hx::equalInConstantTime(typed.first, stored.first) && typed.second == stored.second;
}

} // namespace service
