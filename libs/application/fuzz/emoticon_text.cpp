// Posting texts through the emoticon conversion: codes to pictures and back gives the text
// again whenever it held no picture element of the exact form, and nothing but the table's
// codes is ever replaced (a text without any code stays as it is). Never a crash.
#include "presentation/chat/EmoticonsProvider.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool holdsAny(const QString& text, bool pictures)
{
    for (int index = 0; index < EmoticonsProvider::cCount; ++index)
        if (text.contains(pictures ? EmoticonsProvider::imageName(index) : EmoticonsProvider::shortcutName(index)))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QString converted = text;
    EmoticonsProvider::toImage(converted);
    if (!holdsAny(text, false) && converted != text)
        std::abort();
    if (holdsAny(text, true))
        return 0;
    EmoticonsProvider::toText(converted);
    if (converted != text)
        std::abort();
    return 0;
}
