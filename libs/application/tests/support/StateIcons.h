#pragma once
// Which of the three connection-state icons (":/shared/status_*.png") a label shows, also when
// it shows the icon scaled to its own size: "online", "busy", "offline" or "none".

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <string>

namespace test_support {

inline std::string stateIconOf(const QLabel* label)
{
    const QImage shown = label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
    for (const char* name : {"online", "busy", "offline"}) {
        const QImage icon = QPixmap(QString(":/shared/status_%1.png").arg(name)).toImage().convertToFormat(QImage::Format_ARGB32);
        if (shown == icon || shown == icon.scaled(shown.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation))
            return name;
    }
    return "none";
}

} // namespace test_support
