#include "remote_access/vnc/LocalClipboardChanges.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace service {

namespace {

struct Record {
    QPointer<QClipboard> watched;
    uint64_t changes = 0;
    std::optional<uint64_t> screenText;
    QString screenTextItself;
};

Record& record()
{
    static Record theRecord;
    return theRecord;
}

} // namespace

std::optional<uint64_t> LocalClipboardChanges::count()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    Record& changes = record();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A clipboard not watched before may hold anything: it counts as a change.
    if (changes.watched != clipboard) {
        changes.watched = clipboard;
        ++changes.changes;
        // Every notice counts: the marked text tells a notice about the same text from a copy.
        QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [] { ++record().changes; });
    }
    return changes.changes;
}

void LocalClipboardChanges::markScreenText(const QString& text)
{
    record().screenText = count();
    record().screenTextItself = text;
}

bool LocalClipboardChanges::holdsScreenText()
{
    const std::optional<uint64_t> now = count();
    if (!now || !record().screenText)
        return false;
    return record().screenText == now ||
           QGuiApplication::clipboard()->text(QClipboard::Clipboard) == record().screenTextItself;
}

} // namespace service
