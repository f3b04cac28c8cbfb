// The demo of the README (`bash scripts/run.sh --demo`) without a person: the test connection
// server's runner started the scripted supporter with the demo's script (his default one, with
// a file and a clipboard text added), who opened a support case; the client program runs as an
// ordinary user on an X display with openbox, whose root window shows a checkerboard, and
// xdotool does what the person would: types the session number and presses Return
// ("Starten"), answers the access question with "Ja" and writes a chat line. At each step the
// supporter's event log and the server's call log show the other side; the supporter's viewer
// receives the customer's screen, his file arrives byte for byte in the customer's desktop
// folder and his text in the display's cut buffer; the customer ends the sharing with
// "NOT-AUS", the supporter closes and archives the case with his comment, the summary window
// shows the case with its billing time, and the client ends on SIGTERM with status 0, leaving
// no process of its own behind. The pictures of the four views stay beside the test program in
// "client_e2e_screenshots" and, when $MELKO_DOCS_SCREENSHOTS names a folder (the README's
// docs/screenshots), are copied there as well.
#include "ClientOnDesktop.h"
#include "ClientProcess.h"
#include "PartyProcess.h"
#include "SupporterEvents.h"
#include "XDisplayTools.h"
#include "e2e/ConnectionServerAccess.h"
#include "support/TempFolder.h"
#include "support/VncScreenPattern.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace client_desktop;
using support_case::eventually;
using support_case::SupporterEvents;
using test_support::ClientHome;
using test_support::ClientProcess;

// The line the customer writes, and the script's lines of the supporter.
constexpr const char* cCustomerLine = "Mein Drucker druckt nicht";
constexpr const char* cGreeting = "Guten Tag, hier ist der Support. Wie kann ich helfen?";
constexpr const char* cClosingComment = "Demo-Sitzung beendet";
// The file the supporter's script sends (in the working folder the test shares with him) and
// the text his script puts on the customer's clipboard.
constexpr const char* cSentFile = "demo_flow_every_byte.bin";
constexpr const char* cClipboardText = "Bitte den Druckertreiber neu installieren.";

// How far a colour channel of the supporter's picture may stray from the screen's.
constexpr int cJpegTolerance = 48;

// The checkerboard the display's root window shows (see test_support::drawPattern).
QRgb checkerboard(int x, int y) { return (x / 8 + y / 8) % 2 == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255); }

// The squares of the checkerboard that the picture shows (all but the covered ones), each
// read at its middle: how many there are and how many of them differ from the pattern by more
// than the tolerance in a colour channel, with the first of those. The viewer asks for JPEG
// where it pays, which blurs the squares' edges but keeps their middles within the tolerance.
struct Squares {
    int shown = 0, different = 0;
    QPoint first;
};
Squares comparedSquares(const QImage& picture, const std::vector<QRect>& covered, int tolerance)
{
    Squares squares;
    for (int y = 4; y < picture.height(); y += 8)
        for (int x = 4; x < picture.width(); x += 8) {
            const QRect square(x - 4, y - 4, 8, 8);
            if (std::any_of(covered.begin(), covered.end(), [&](const QRect& area) { return area.intersects(square); }))
                continue;
            ++squares.shown;
            const QRgb seen = picture.pixel(x, y), wanted = checkerboard(x, y);
            if (std::abs(qRed(seen) - qRed(wanted)) > tolerance || std::abs(qGreen(seen) - qGreen(wanted)) > tolerance ||
                std::abs(qBlue(seen) - qBlue(wanted)) > tolerance)
                if (squares.different++ == 0)
                    squares.first = QPoint(x, y);
        }
    return squares;
}

// A few hundred kilobytes holding every byte value, shifted block by block so that a block lost
// or repeated on the way shows.
std::string everyByteValue()
{
    std::string bytes(300 * 1024, '\0');
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<char>((index + index / 256) % 256);
    return bytes;
}

// The file the supporter sends, written for the test's life.
class FileToSend {
public:
    explicit FileToSend(const std::string& bytes) { std::ofstream(cSentFile, std::ios::binary) << bytes; }
    ~FileToSend() { std::filesystem::remove(cSentFile); }
    FileToSend(const FileToSend&) = delete;
    FileToSend& operator=(const FileToSend&) = delete;
};

class DemoFlowE2E : public DesktopTest {
protected:
    DemoFlowE2E() { startsOnAFreshServer = false; }

    // The client as the customer runs it, its log (with the applet's states) on its output.
    std::unique_ptr<ClientProcess> startClient()
    {
        return std::make_unique<ClientProcess>(std::vector<std::string>{"--enableLog", "4", "4"}, home,
                                               test_support::qtOnDisplay(display.name()), cDesktopUser);
    }
    // The window's picture, also copied to the documentation's folder when one is named.
    QImage documented(const std::string& window, const char* name) const
    {
        const QImage picture = shot(window, name);
        if (const char* folder = std::getenv("MELKO_DOCS_SCREENSHOTS"); folder && !picture.isNull()) {
            std::filesystem::create_directories(folder);
            picture.save(QString::fromStdString((std::filesystem::path(folder) / name).string()), "PNG");
        }
        return picture;
    }
    // The supporter's picture of the screen, kept beside the window's pictures.
    static void keep(const QImage& picture, const char* name)
    {
        const std::filesystem::path folder =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "client_e2e_screenshots";
        picture.save(QString::fromStdString((folder / name).string()), "PNG");
    }
    // The checkerboard on the root window of the test's display.
    bool drawPattern()
    {
        test_support::EnvGuard restored("DISPLAY");
        ::setenv("DISPLAY", display.name().c_str(), 1);
        return test_support::drawPattern(patternFolder);
    }
    // What of the screen the program's windows, the tray and the pointer cover, with the
    // frames openbox draws around the windows.
    std::vector<QRect> coveredAreas(const QRect& window, const QPoint& pointer) const
    {
        return {QRect(1024 - 96, 0, 96, 32), QRect(pointer - QPoint(4, 4), QSize(24, 30)),
                window.adjusted(-8, -40, 8, 8)};
    }
    // The window's place on the screen, asked until xdotool tells it.
    QRect placeOf(const std::string& window) const
    {
        QRect place;
        eventually(
            [&] {
                std::map<std::string, int> told = test_support::geometryOf(display.name(), window);
                place = QRect(told["X"], told["Y"], told["WIDTH"], told["HEIGHT"]);
                return place.width() > 0;
            },
            std::chrono::seconds(cStateWait));
        return place;
    }

    std::shared_ptr<ClientHome> home = std::make_shared<ClientHome>();
    test_support::TempFolder patternFolder;
};

TEST_F(DemoFlowE2E, TheCustomerJoinsTheScriptedSupportersCaseShowsHisScreenChatsAndSeesTheSummary)
{
    const SupporterEvents events;
    const char* number = std::getenv("MELKO_SESSION_NUMBER");
    if (!number || !events.known())
        GTEST_SKIP() << "runs under testing/connection-server run --supporter only";
    ASSERT_TRUE(events.show("case-opened " + std::string(number)));
    ASSERT_TRUE(drawPattern());
    const std::string sentBytes = everyByteValue();
    const FileToSend toSend(sentBytes);

    std::unique_ptr<ClientProcess> client = startClient();
    ASSERT_TRUE(client->started());
    const std::string window = test_support::visibleWindowTitled(display.name(), cTitle);
    ASSERT_FALSE(window.empty()) << client->errors();
    ASSERT_TRUE(client->showsLine("ONLINE")) << client->shown();

    // The number typed into the start screen, which has the focus; Return is "Starten".
    test_support::xdotoolOn(display.name(), "windowactivate --sync " + window);
    test_support::xdotoolOn(display.name(), "type --delay 50 " + std::string(number));
    ASSERT_TRUE(client->showsLineContaining("the company of the support case is known", cStateWait))
        << client->shown();
    ASSERT_TRUE(showsTheFoundNumber(window, "demo_found_number.png")) << client->shown();
    documented(window, "demo_1_start_screen.png");
    test_support::xdotoolOn(display.name(), "key Return");
    ASSERT_TRUE(events.show("customer-joined")) << client->shown();
    ASSERT_TRUE(client->showsLineContaining("AdHoc_RemoteAccessState entered", cStateWait)) << client->shown();

    // The session asks the customer for his screen; "Ja" lets the supporter see and control it.
    const std::string question = test_support::visibleWindowTitled(display.name(), "Zugriffsanfrage");
    ASSERT_FALSE(question.empty()) << "the access question"
                                   << events.show("screen-granted", std::chrono::seconds(0)).message()
                                   << client->shown();
    documented(question, "demo_2_access_question.png");
    waitOutTheQuestionsHold();
    clickAt(question, 241, 136);
    ASSERT_TRUE(events.show("screen-granted")) << client->shown();
    ASSERT_TRUE(events.show("control-taken"));
    ASSERT_TRUE(events.show(std::string("chat-sent ") + cGreeting));

    // The customer writes his line into the chat field and sends it with Return; the pointer
    // then rests inside the window, where the supporter's picture is not compared.
    clickAt(window, 150, 525);
    test_support::xdotoolOn(display.name(), std::string("type --delay 30 '") + cCustomerLine + "'");
    const QPoint pointer(170, 300);
    test_support::xdotoolOn(display.name(), "mousemove --sync --window " + window + " " +
                                                 std::to_string(pointer.x()) + " " + std::to_string(pointer.y()));
    test_support::xdotoolOn(display.name(), "key Return");
    ASSERT_TRUE(events.show(std::string("chat-received ") + cCustomerLine));
    const std::vector<std::string> received = test_support::logged("received"), sent = test_support::logged("sent");
    const auto carries = [](const std::vector<std::string>& messages, const std::string& text) {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const std::string& message) { return message.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(carries(received, cCustomerLine) && carries(sent, cCustomerLine)) << "the customer's line";
    EXPECT_TRUE(carries(received, cGreeting) && carries(sent, cGreeting)) << "the supporter's line";
    QImage inSession;
    EXPECT_TRUE(eventually(
        [&] {
            inSession = documented(window, "demo_3_in_session.png");
            return !inSession.isNull() && test_support::pixelsOfColour(inSession, QColor(255, 0, 0)) == 0;
        },
        std::chrono::seconds(cStateWait)));

    // The supporter's viewer shows the customer's screen: the checkerboard wherever no window
    // of the program covers it.
    ASSERT_TRUE(events.show("screen ")) << client->shown();
    std::istringstream screen(events.valueOf("screen"));
    std::string size, picturePath;
    screen >> size >> picturePath;
    EXPECT_EQ(size, "1024x768");
    const QImage seen(QString::fromStdString(picturePath));
    ASSERT_FALSE(seen.isNull()) << picturePath;
    keep(seen, "demo_supporter_view.png");
    const QRect place = placeOf(window);
    ASSERT_GT(place.width(), 0) << "the window's place";
    const std::vector<QRect> covered = coveredAreas(place, place.topLeft() + pointer);
    const Squares squares = comparedSquares(seen, covered, cJpegTolerance);
    EXPECT_GT(squares.shown, 128 * 96 / 2) << "more than half of the screen's squares are compared";
    EXPECT_EQ(squares.different, 0) << "the supporter's picture differs first at " << squares.first.x() << ","
                                    << squares.first.y();

    // The supporter's file lands in the customer's desktop folder, where his SFTP server takes
    // files; the supporter's text reaches the display's cut buffer through his viewer.
    ASSERT_TRUE(events.show(std::string("file-sent ") + cSentFile + " " + std::to_string(sentBytes.size())))
        << events.show("file-failed", std::chrono::seconds(0)).message();
    const std::string arrived = client->userHome() + "/Desktop/" + cSentFile;
    EXPECT_TRUE(eventually([&] { return test_support::readFile(arrived) == sentBytes; }, std::chrono::seconds(cStateWait)))
        << arrived << " holds " << test_support::readFile(arrived).size() << " bytes";
    ASSERT_TRUE(events.show("clipboard-offered " + std::to_string(std::string(cClipboardText).size())));
    EXPECT_TRUE(eventually([&] { return test_support::cutBufferOn(display.name()) == cClipboardText; },
                           std::chrono::seconds(cStateWait)))
        << "the display's cut buffer: " << test_support::cutBufferOn(display.name());

    // The customer ends the screen's sharing with "NOT-AUS" and confirms the warning; his next
    // line lets the supporter close the case with his comment. The summary window shows the
    // case with the session's billing time beside its caption.
    ASSERT_TRUE(events.show("chat-sent Danke"));
    clickAt(window, 270, 187);
    const std::string warning = dialogOver(window);
    ASSERT_FALSE(warning.empty()) << "the emergency-stop warning";
    test_support::xdotoolOn(display.name(), "key Return");
    clickAt(window, 150, 525);
    test_support::xdotoolOn(display.name(), "type --delay 30 'Ja, danke'");
    test_support::xdotoolOn(display.name(), "key Return");
    ASSERT_TRUE(events.show(std::string("case-closed ") + cClosingComment)) << client->shown();
    EXPECT_TRUE(events.show("case-archived"));
    ASSERT_TRUE(client->showsLineContaining("AdHoc_InquiryEndState entered", cStateWait)) << client->shown();
    const std::string summary = otherWindow(window);
    ASSERT_FALSE(summary.empty()) << "one summary window";
    std::vector<TextLine> supporterLines;
    EXPECT_TRUE(eventually(
        [&] {
            supporterLines = textLines(documented(summary, "demo_4_summary.png"), QRect(95, 100, 240, 74));
            return supporterLines.size() == 3 && supporterLines.front().right > 250;
        },
        std::chrono::seconds(cStateWait)))
        << "caption with the billing time, name and telephone: " << supporterLines.size() << " lines";
    EXPECT_TRUE(events.show("script-done"));

    EXPECT_EQ(client->exitStatus(SIGTERM), 0) << client->shown();
    const std::string ownSettings = "XDG_CONFIG_HOME=" + home->config.path();
    std::vector<std::string> left;
    EXPECT_TRUE(eventually([&] { return (left = test_support::processesWith(ownSettings)).empty(); }, std::chrono::seconds(cStateWait)))
        << left.size() << " processes of the client are left, the first " << left.front();
}

} // namespace
