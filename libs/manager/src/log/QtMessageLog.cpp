#include "log/QtMessageLog.h"

#include "log/FullLog.h"

#include <QString>

namespace hx {

void logQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return;
    FullLog(LogError) << "Qt: " << message.toUtf8().constData() << "\n";
}

} // namespace hx
