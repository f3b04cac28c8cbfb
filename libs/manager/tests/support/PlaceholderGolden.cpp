#include "support/PlaceholderGolden.h"

#include "graphic/Emf.h"

#include <QImage>
#include <QString>

namespace test_support {

SmartPtr<hx::Bitmap> placeholderScaled(int factor)
{
    const QImage picture = QImage(QString::fromLatin1(hx::Emf::kPlaceholderResource)).convertToFormat(QImage::Format_RGB32);
    SmartPtr<hx::Bitmap> scaled(new hx::Bitmap);
    if (picture.isNull())
        return scaled;
    scaled->Init(picture.width() * factor, picture.height() * factor);
    for (int y = 0; y < scaled->height(); ++y)
        for (int x = 0; x < scaled->width(); ++x)
            scaled->pixels()[y * scaled->width() + x] = picture.pixel(x / factor, y / factor) & 0xFFFFFF;
    return scaled;
}

} // namespace test_support
