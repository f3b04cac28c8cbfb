#pragma once
// The handler through which Qt's own critical and fatal messages reach the log.

#include <QtGlobal>

class QMessageLogContext;
class QString;

namespace hx {

// Writes "Qt: <message>" as an error record for critical and fatal messages; drops the rest.
void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

} // namespace hx
