#include "tools/Fonts.h"

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QResource>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStringList>
#include <QWidget>

#include <fontconfig/fontconfig.h>
#include <sched.h>

#include <mutex>
#include <system_error>
#include <thread>

namespace tools {

namespace {

constexpr const char* cFontsLightFile = ":/fonts/Interstate-Light2.ttf";
constexpr const char* cFontsBoldFile = ":/fonts/Interstate-Bold2.ttf";

// The ids the font database gave the two files; -1 while one is not added.
struct FontsAdded {
    int light = -1;
    int bold = -1;
};

// The font configuration is read once per process, on the first call that finds it unread; a
// second reader beside a running one would read it all again rather than wait for it. The
// thread ends before the process does (its static object's end joins it).
class FontConfigurationReader {
public:
    ~FontConfigurationReader() { waitUntilRead(); }

    void start()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (!mStarted) {
            const int startingCore = ::sched_getcpu();
            try {
                mThread = std::thread([startingCore] {
                    keepOffCore(startingCore);
                    FcInit();
                });
            } catch (const std::system_error&) {
                // No thread for it (a process or address-space limit): the caller reads it.
                FcInit();
            }
        }
        mStarted = true;
    }

    void waitUntilRead()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (mThread.joinable())
            mThread.join();
    }

private:
    // A new thread starts on its creator's core, and the scheduler moves one of the two only
    // after they have taken turns on it for a while: the reader leaves that core to the thread
    // that goes on to make the application. With no other core allowed it stays where it is.
    static void keepOffCore(int core)
    {
        cpu_set_t allowed;
        if (core < 0 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            return;
        CPU_CLR(core, &allowed);
        if (CPU_COUNT(&allowed) > 0)
            ::sched_setaffinity(0, sizeof allowed, &allowed);
    }

    std::mutex mMutex;
    std::thread mThread;
    bool mStarted = false;
};

FontConfigurationReader& fontConfigurationReader()
{
    static FontConfigurationReader reader;
    return reader;
}

FontsAdded& fontsAdded()
{
    static FontsAdded added;
    return added;
}

bool fontsHaveApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The bundle holds its files uncompressed in the program's read-only data, which the font
// database can read in place: reading the file would copy the two typefaces (1.5 MB) to the
// heap, and the font engines read it once more, a page fault for every page of each copy
// before the first window. An unregistered bundle gives no data, which the database refuses.
int fontsAdd(const char* file, int id)
{
    if (id >= 0)
        return id;
    const QResource resource(file);
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return QFontDatabase::addApplicationFont(file);
    return QFontDatabase::addApplicationFontFromData(
        QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), static_cast<int>(resource.size())));
}

// Without the application the database is not touched: removing a font reaches the platform's
// font database, which lives only as long as the application.
void fontsRemove(int& id)
{
    if (id >= 0 && fontsHaveApplication())
        QFontDatabase::removeApplicationFont(id);
    id = -1;
}

QString fontsFamilyOf(int id)
{
    return id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QString();
}

// A line edit keeps this margin on either side of its text inside the contents rectangle, and
// scrolls its text once the text, a pixel and the cursor no longer fit beside them.
constexpr int cLineEditTextMargin = 2;
constexpr int cLineEditCursorRoom = 2;
constexpr int cSmallestFittedPixels = 8;

int textRoomOf(const QLineEdit* field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins margins = field->textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * cLineEditTextMargin - cLineEditCursorRoom;
}

int fittedPixelSize(QLineEdit* field, int largestPixels)
{
    field->ensurePolished();
    const int room = textRoomOf(field);
    QFont font = field->font();
    int pixels = largestPixels;
    for (; pixels > cSmallestFittedPixels; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(field->text()) <= room)
            break;
    }
    return pixels;
}

} // namespace

void keepWholeTextShown(QLineEdit* field, int largestPixels)
{
    if (!field || largestPixels <= 0)
        return;
    const auto fit = [field, largestPixels] { setPixelSizeTo(field, fittedPixelSize(field, largestPixels)); };
    QObject::connect(field, &QLineEdit::textChanged, field, fit);
    fit();
}

void fitWrappedTextToHeight(QLabel* label, int largestPixels, int height)
{
    if (!label || largestPixels <= 0)
        return;
    int pixels = largestPixels;
    for (; pixels > cSmallestFittedPixels; --pixels) {
        setPixelSizeTo(label, pixels);
        if (label->heightForWidth(label->width()) <= height)
            return;
    }
    setPixelSizeTo(label, pixels);
}

void setPixelSizeTo(QWidget* widget, int pixels)
{
    if (!widget || pixels <= 0)
        return;
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

void startReadingFontConfiguration()
{
    fontConfigurationReader().start();
}

bool addInterfaceFonts()
{
    if (!fontsHaveApplication())
        return false;
    fontConfigurationReader().waitUntilRead();
    FontsAdded& added = fontsAdded();
    added.light = fontsAdd(cFontsLightFile, added.light);
    added.bold = fontsAdd(cFontsBoldFile, added.bold);
    return added.light >= 0 && added.bold >= 0;
}

void removeInterfaceFonts()
{
    FontsAdded& added = fontsAdded();
    fontsRemove(added.light);
    fontsRemove(added.bold);
}

InterfaceFontFamilies interfaceFontFamilies()
{
    const FontsAdded& added = fontsAdded();
    return {fontsFamilyOf(added.light), fontsFamilyOf(added.bold)};
}

} // namespace tools
