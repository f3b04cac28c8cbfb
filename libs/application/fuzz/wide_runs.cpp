// Rich texts with names, addresses and postings of others, given places to break where a run
// is too wide for its row. The input's first byte picks the row's width, the rest is the rich
// text (UTF-8). Any text comes back without a crash, with nothing but zero-width spaces added:
// without them the result is the text without them; a row wider than any run leaves the text
// as it was.
#include "presentation/UI/WideRuns.h"
#include "support/QtSanitizerHooks.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QChar cZeroWidthSpace(0x200B);

QString withoutZeroWidthSpaces(QString text)
{
    return text.remove(cZeroWidthSpace);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "wide_runs";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    if (size < 1)
        return 0;
    const QFontMetrics metrics{QFont()};
    const int width = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    const QString broken = text_runs::withWideRunsBroken(text, metrics, width);
    if (broken.size() < text.size() || withoutZeroWidthSpaces(broken) != withoutZeroWidthSpaces(text))
        std::abort();
    if (text_runs::withWideRunsBroken(text, metrics, 1 << 28) != text)
        std::abort();
    return 0;
}
