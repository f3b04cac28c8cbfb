#include "s3/StallWatch.h"

#include <QNetworkReply>
#include <QTimer>

namespace service::s3 {

void abortWhenStalled(QNetworkReply* reply, const StallBounds& bounds)
{
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    // Qt reports progress on the way out too (0 of 0 bytes sent): a reply that has ended is not
    // watched again.
    const auto restart = [timer, reply](int ms) {
        if (!reply->isFinished())
            timer->start(ms);
    };
    const auto moved = [restart, stallMs = bounds.stallMs] { restart(stallMs); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, [restart, bounds](qint64 sent, qint64 total) {
        const bool handedOver = total >= 0 && sent >= total;
        restart(handedOver ? handedOverBoundMs(bounds, total) : bounds.stallMs);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, moved);
    QObject::connect(reply, &QNetworkReply::readyRead, timer, moved);
    QObject::connect(reply, &QNetworkReply::errorOccurred, timer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    moved();
}

} // namespace service::s3
