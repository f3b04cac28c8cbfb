#include "tools/DefaultPictures.h"

namespace tools {

namespace {

QUrl defaultPictureAt(const QString& fileName)
{
    return QUrl(QStringLiteral("http://www.melko.example/function-url/product/resources/") + fileName,
                QUrl::TolerantMode);
}

} // namespace

QUrl createLinkForDefaultSupporterImage(const QString& size)
{
    const QString suffix = size.isEmpty() ? QString() : QStringLiteral("_%0x%1").arg(size, size);
    return defaultPictureAt(QStringLiteral("supporter_logo%0.png").arg(suffix));
}

QUrl createLinkForDefaultFixedSupporterImage()
{
    return defaultPictureAt(QStringLiteral("fixed_supporter.png"));
}

QUrl createLinkForDefaultCompanyImage()
{
    return defaultPictureAt(QStringLiteral("firmen_logo.png"));
}

} // namespace tools
