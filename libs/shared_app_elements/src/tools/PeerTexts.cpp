#include "tools/PeerTexts.h"

namespace tools {

namespace {

const QChar cFirstStrongIsolate(0x2068);
const QChar cPopDirectionalIsolate(0x2069);
const QChar cLeftToRightMark(0x200E);

bool turnsDirection(QChar character)
{
    const ushort code = character.unicode();
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

} // namespace

QString withDirectionControlsVisible(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar character : text) {
        if (turnsDirection(character))
            shown += QStringLiteral("[U+") + QString::number(character.unicode(), 16).toUpper() + QLatin1Char(']');
        else
            shown += character;
    }
    return shown;
}

QString peerPartOfSentence(const QString& text)
{
    return cFirstStrongIsolate + withDirectionControlsVisible(text) + cPopDirectionalIsolate;
}

QString leftToRightSentence(const QString& sentence)
{
    return cLeftToRightMark + sentence;
}

} // namespace tools
