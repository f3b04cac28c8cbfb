// The services first: Qt's "emit" keyword would clash with their signals.
#include "presentation/UI/Label_w_Gravatar.h"
#include "service/NetworkConnectionService.h"
#include "service/ServiceRepository.h"

#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "presentation/UI/WebLinks.h"
#include "threading/Posting.h"
#include "tools/Fonts.h"
#include "tools/Pixmaps.h"
#include "tools/TextEncoding.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QStringList>
#include <QUrlQuery>

// Resources are registered at global scope; a static library's initialiser might be dropped.
static void initAvatarLabelResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(application_shared);
        return true;
    }();
    (void)registered;
}

namespace {

constexpr const char* cAvatarUploadIcon = ":/shared/Upload.png";
constexpr const char* cAvatarOverlayText = "Profilbild\nwechseln";
constexpr int cAvatarOverlayAlpha = 160;
// A picture is decoded on the main thread, at a cost in memory and time that grows with the
// size its header claims (a JPEG of a kilobyte may claim 16384 x 16384, one of a few hundred
// kilobytes repeat its scans, each a pass over that size, for a minute). The largest label is
// 92 x 92: 512 on a side is sharp also at three device pixels a point, with room for pictures
// stored larger. 512 KiB hold such a picture even as a PNG of a photo; a larger body fails the
// download, which then goes on as a missing picture. A crafted picture within both bounds
// keeps the thread for about a second at most.
constexpr int cAvatarMaxSide = 512;
constexpr qint64 cAvatarMaxBytes = qint64(512) << 10;

// Object-store bases are announced with "http"; pictures are fetched over https only.
QString avatarOverHttps(const QString& address)
{
    return address.startsWith("http://", Qt::CaseInsensitive) ? "https://" + address.mid(7) : address;
}

// Before the connection's handshake the store's base is the bare scheme ("http:///").
bool knowsStore(const QString& base)
{
    return !QUrl(base, QUrl::TolerantMode).host().isEmpty();
}

QString avatarDigest(const QString& text)
{
    return QString::fromStdString(hx::basic_service::getMD5HashAsHex(text.toStdString())).toLower();
}

// Formats whose header gives the size they decode to, so that the bound holds before the
// decoding: an icon file's entry may hide a picture of any size, and a drawing costs what it
// draws, not what its size says.
bool sizedByItsHeader(const QByteArray& format)
{
    return format == "png" || format == "jpeg" || format == "jpg" || format == "gif";
}

bool withinAvatarBounds(const QSize& size)
{
    return size.isValid() && size.width() <= cAvatarMaxSide && size.height() <= cAvatarMaxSide;
}

// Qt's reader tells a GIF's first frame, but decodes into the whole logical screen that the
// header's bytes 6 to 9 give (little-endian width, height), around a frame as small as it likes.
QSize gifScreenSize(const QByteArray& data)
{
    if (data.size() < 10)
        return QSize();
    const auto byte = [&data](int at) { return static_cast<unsigned char>(data[at]); };
    return QSize(byte(6) | byte(7) << 8, byte(8) | byte(9) << 8);
}

bool decodesWithinAvatarBounds(QImageReader& reader, const QByteArray& data)
{
    if (!sizedByItsHeader(reader.format()) || !withinAvatarBounds(reader.size()))
        return false;
    return reader.format() != "gif" || withinAvatarBounds(gifScreenSize(data));
}

// The picture in the bytes (format guessed); null when they hold none, one of another format or
// one larger than the bounds.
QImage avatarPicture(const service::WebAccessService::ByteArray& bytes)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!decodesWithinAvatarBounds(reader, data))
        return QImage();
    const QImage picture = reader.read();
    return withinAvatarBounds(picture.size()) ? picture : QImage();
}

} // namespace

Label_w_Gravatar::Label_w_Gravatar(QWidget* parent, Qt::WindowFlags flags) : Label_w_Gravatar(QString(), parent, flags)
{
}

Label_w_Gravatar::Label_w_Gravatar(const QString& text, QWidget* parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags)
{
    initAvatarLabelResources();
    mUploadIcon.load(cAvatarUploadIcon);
    mSuccessSlot.connect(this, &Label_w_Gravatar::onDownloadSuccess);
    mFailureSlot.connect(this, &Label_w_Gravatar::onDownloadFailed);
}

Label_w_Gravatar::~Label_w_Gravatar()
{
    disconnect_all(); // a download answering later reaches nothing
}

void Label_w_Gravatar::setEmailAddress(const std::string& id, const QString& storeBase,
                                       service::ServiceRepository* services, const QUrl& defaultPicture)
{
    mServices = services;
    mDefaultPicture = defaultPicture;
    const QString newId = QString::fromStdString(id);
    if (newId == mAvatarId && !mImage.isNull())
        return;
    mAvatarId = newId;
    requestQuavatar(storeBase, ++mRequestNumber);
}

void Label_w_Gravatar::reload(const QString& storeBase, const QUrl&)
{
    requestQuavatar(storeBase, ++mRequestNumber);
}

std::string Label_w_Gravatar::createAvatarObjectID(const std::string& first, const std::string& second)
{
    return first + "#" + second;
}

void Label_w_Gravatar::requestQuavatar(const QString& base, uint64_t number)
{
    mAwaitsStoreAddress = false;
    if (mAvatarId.isEmpty()) {
        requestGravatar(number);
        return;
    }
    if (!knowsStore(base)) {
        awaitStoreAddress();
        requestGravatar(number);
        return;
    }
    requestImage(avatarOverHttps(base) + avatarDigest(mAvatarId), QUAVATAR, number);
}

// A view made before the connection's handshake (a kept summary shown at the start) gives the
// label no store: it asks the store once the connection announces the address.
void Label_w_Gravatar::awaitStoreAddress()
{
    const SmartPtr<service::NetworkConnectionService> connection =
        mServices ? mServices->instance<service::NetworkConnectionService>() : SmartPtr<service::NetworkConnectionService>();
    if (!connection)
        return;
    mAwaitsStoreAddress = true;
    connection->getChangeEvent().connect(this, &Label_w_Gravatar::onConnectionChanged, hx::threading::currentThreadInfo());
}

void Label_w_Gravatar::onConnectionChanged()
{
    if (!mAwaitsStoreAddress || !mServices)
        return;
    const QString base = tools::getS3BucketUrl(*mServices);
    if (knowsStore(base))
        reload(base, QUrl());
}

void Label_w_Gravatar::requestGravatar(uint64_t number)
{
    const QStringList parts = mAvatarId.split('#', Qt::KeepEmptyParts);
    const QString email = parts.size() == 2 ? parts[1] : parts[0];
    // The default picture's address is a query value: encoded, so that its own query stays in it.
    QUrl address(avatarOverHttps(mAvatarServiceBase) + "/avatar/" + avatarDigest(email), QUrl::TolerantMode);
    QUrlQuery query;
    const QString fallback = mDefaultPicture.isEmpty() ? QString("mm") : mDefaultPicture.toString(QUrl::FullyEncoded);
    query.addQueryItem("d", QString::fromLatin1(QUrl::toPercentEncoding(fallback)));
    address.setQuery(query);
    const QString text = address.toString(QUrl::FullyEncoded);
    // The mail address is the supporter's, as the server hands it on.
    hx::FullLog(hx::LogProfile) << "[Gravatar] Requesting gravatar: " << hx::printableText(email.toStdString())
                                << " from url " << text.toStdString() << std::endl;
    requestImage(text, GRAVATAR, number);
}

void Label_w_Gravatar::requestImage(const QString& address, TypeOfImage type, uint64_t number)
{
    const SmartPtr<service::WebAccessService> web = accessService();
    if (!web) {
        onDownloadFailed(hx::sl_NotConnectedToServer, type, number);
        return;
    }
    const auto success = mSuccessSlot;
    const auto failure = mFailureSlot;
    web->downloadAtMost(
        QUrl(address, QUrl::TolerantMode), 0, cAvatarMaxBytes,
        [success, type, number](Bytes bytes) { success(bytes, type, number); },
        [failure, type, number](hx::ErrorID error) { failure(error, type, number); });
}

void Label_w_Gravatar::onDownloadSuccess(Bytes bytes, TypeOfImage, uint64_t number)
{
    if (number == mRequestNumber)
        setImageFromNetworkReply(bytes);
}

void Label_w_Gravatar::onDownloadFailed(hx::ErrorID, TypeOfImage type, uint64_t number)
{
    if (number != mRequestNumber)
        return;
    if (type == QUAVATAR) {
        requestGravatar(number);
        return;
    }
    const QPixmap none;
    tools::assignScaled(this, &none); // the painted image stays as it was
}

void Label_w_Gravatar::setImageFromNetworkReply(const Bytes& bytes)
{
    if (!bytes || bytes->empty())
        return;
    // As a failed load into the pixmap: a refused picture leaves none.
    mImage = QPixmap::fromImage(avatarPicture(*bytes));
    if (mImage.isNull())
        return;
    hx::FullLog(hx::LogProfile) << "[Gravatar] got image from gravatar service. Could be read " << std::endl;
    update();
}

SmartPtr<service::WebAccessService> Label_w_Gravatar::accessService() const
{
    return mServices ? mServices->instance<service::WebAccessService>() : SmartPtr<service::WebAccessService>();
}

void Label_w_Gravatar::mousePressEvent(QMouseEvent*)
{
    Q_EMIT clicked();
}

void Label_w_Gravatar::mouseDoubleClickEvent(QMouseEvent*)
{
    tools::openWebLink(QUrl(mAvatarServiceBase));
}

void Label_w_Gravatar::enterEvent(QEvent*)
{
    mOverlayActive = mOverlayEnabled;
    update();
}

void Label_w_Gravatar::leaveEvent(QEvent*)
{
    mOverlayActive = false;
    update();
}

void Label_w_Gravatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!mImage.isNull()) {
        const QPixmap scaled = tools::scaledForScreen(mImage, size(), devicePixelRatioF());
        const QSize shown = scaled.size() / scaled.devicePixelRatio();
        painter.drawPixmap(int((width() - shown.width()) * 0.5), int((height() - shown.height()) * 0.5), scaled);
    }
    if (mOverlayActive)
        paintOverlay(painter);
}

void Label_w_Gravatar::paintOverlay(QPainter& painter)
{
    // The interface's light face once the start-up added it, the label's own font before.
    QFont font = this->font();
    const QString light = tools::interfaceFontFamilies().light;
    if (!light.isEmpty())
        font.setFamily(light);
    font.setWeight(50);
    font.setPixelSize(12);
    painter.setFont(font);
    painter.fillRect(rect(), QColor(0, 0, 0, cAvatarOverlayAlpha));
    painter.drawPixmap(int((width() - mUploadIcon.width()) * 0.5), 13, mUploadIcon);
    painter.setPen(QColor("#ffffff"));
    painter.drawText(QRect(QPoint(0, 18), QPoint(width() - 1, height() + 12)),
                     Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, cAvatarOverlayText);
}
