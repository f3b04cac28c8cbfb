#pragma once
// The label that shows a person's or a company's picture, looked up by an avatar id (an e-mail
// address, a company account's name, or both joined by "#"): first in the product's own store
// under the MD5 digest of the id, then at the avatar service under the digest of the e-mail
// address, which serves its default picture when it knows none. Only downloaded pictures are
// painted, scaled into the label, and only small ones: a body beyond 512 KiB counts as no
// picture there, a picture beyond 512 pixels a side as bytes that hold none. Every fetch goes
// over https. Each new id or reload is a new request number and only answers of the newest one
// take effect, so a quick change of id never shows an older picture; answers arriving after
// the label died are cut. A store base without a host (the server connection has not
// announced the store yet) is no failed look-up: the avatar service is asked meanwhile, and the
// store once the connection announces its address. Main thread only.

#include "delegate/CallBack.h"
#include "delegate/Signals.h"
#include "network/WebAccessService.h"

#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <string>

namespace service {
class ServiceRepository;
}

class Label_w_Gravatar : public QLabel, public hx::delegate::CallBack {
    Q_OBJECT
public:
    enum TypeOfImage { GRAVATAR = 1, QUAVATAR = 2 };

    static constexpr const char* cAvatarServiceBase = "https://www.gravatar.com";

    explicit Label_w_Gravatar(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    explicit Label_w_Gravatar(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Label_w_Gravatar() override;

    // Starts fetching unless the id is the current one and its picture is here already.
    void setEmailAddress(const std::string& id, const QString& storeBase, service::ServiceRepository* services,
                         const QUrl& defaultPicture);
    // A new request from the own store; the second argument is not used.
    void reload(const QString& storeBase, const QUrl& ignored);
    QString currentUsedEmailAddress() const { return mAvatarId; }
    void useWithMouseOverlay(bool on) { mOverlayEnabled = on; }
    // first + "#" + second: a company account's name and a supporter's e-mail address.
    static std::string createAvatarObjectID(const std::string& first, const std::string& second);
    // Where the avatar service answers (before "/avatar/"); a test points it at its own server.
    void setAvatarServiceBase(const QString& base) { mAvatarServiceBase = base; }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    using Bytes = service::WebAccessService::ByteArrayPtr;

    void requestQuavatar(const QString& base, uint64_t number);
    void requestGravatar(uint64_t number);
    void requestImage(const QString& address, TypeOfImage type, uint64_t number);
    void awaitStoreAddress();
    void onConnectionChanged();
    void onDownloadSuccess(Bytes bytes, TypeOfImage type, uint64_t number);
    void onDownloadFailed(hx::ErrorID error, TypeOfImage type, uint64_t number);
    void setImageFromNetworkReply(const Bytes& bytes);
    SmartPtr<service::WebAccessService> accessService() const;
    void paintOverlay(QPainter& painter);

    QString mAvatarId;
    QPixmap mImage;
    QUrl mDefaultPicture;
    bool mOverlayActive = false;
    bool mOverlayEnabled = false;
    QPixmap mUploadIcon;
    uint64_t mRequestNumber = 0;
    // The current id still waits for the store's address.
    bool mAwaitsStoreAddress = false;
    service::ServiceRepository* mServices = nullptr;
    QString mAvatarServiceBase = cAvatarServiceBase;
    // The answers of the downloads, cut when the label dies.
    hx::delegate::signal<void(Bytes, TypeOfImage, uint64_t)> mSuccessSlot;
    hx::delegate::signal<void(hx::ErrorID, TypeOfImage, uint64_t)> mFailureSlot;
};
