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
        // Every copy counts, of the same text too: a text compare could not tell it from none.
        QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [] { ++record().changes; });
    }
    return changes.changes;
}

void LocalClipboardChanges::markScreenText()
{
    record().screenText = count();
}

bool LocalClipboardChanges::holdsScreenText()
{
    const std::optional<uint64_t> now = count();
    return now && record().screenText == now;
}

} // namespace service
