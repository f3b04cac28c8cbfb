// Received posting texts and author names as the chat output shows them: escaped, with the
// emoticon pictures put in afterwards. Whatever a peer sends, the only elements in the result
// are the emoticon pictures and line breaks. Never a crash.
#include "presentation/chat/ChatDisplayText.h"
#include "presentation/chat/EmoticonsProvider.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string received(reinterpret_cast<const char*>(data), size);
    QString shown = chat_display::messageHtml(received, true);
    for (int index = 0; index < EmoticonsProvider::cCount; ++index)
        shown.remove(EmoticonsProvider::imageName(index));
    shown.remove(QStringLiteral("<br/>"));
    if (shown.contains(QLatin1Char('<')) || shown.contains(QLatin1Char('>')))
        std::abort();
    return 0;
}
