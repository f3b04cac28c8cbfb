// The customer's side of a support case through the client program itself, started as the run
// script starts it, on an X display with a window manager, as an ordinary user: a desktop
// client run with system rights counts no local user as a customer of a case, and the customer
// on a desktop is no root process. Three scenarios, each continued step after step with one
// supporter (support_case_parties.cpp): joining by session number through the start screen, the
// waiting view, the in-session view, the summary of the ended case, quitting from the tray
// (which opens the company's end page) and the summary's return after a restart; a support
// request filed for the supporter's company and withdrawn again; and one filed and closed with
// the program from the tray while it waits. The client's log names every state
// the applet enters and the event that led there; the pictures stay beside the test program, in
// "client_e2e_screenshots".
#include "ClientProcess.h"
#include "CustomerOnDesktop.h"
#include "PartyProcess.h"
#include "ServedSetup.h"
#include "XDisplayTools.h"
#include "doubles/StubSetups.h"
#include "e2e/ClientRunHome.h"
#include "e2e/ConnectionServerAccess.h"
#include "support/TempFolder.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <QUrl>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace support_case;
using test_support::ClientHome;
using test_support::ClientProcess;
using test_support::StubSetups;

using namespace client_desktop;

// How many summaries the customer's per-user store keeps (keys of the group
// "supportCaseAbstracts" in the settings files below the home).
int keptSummaries(const ClientHome& home)
{
    int kept = 0;
    for (const std::string& root : {home.config.path(), home.shared.path()}) {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator item(root, error), end; !error && item != end;
             item.increment(error)) {
            if (!item->is_regular_file())
                continue;
            std::ifstream file(item->path());
            bool inGroup = false;
            for (std::string line; std::getline(file, line);) {
                if (!line.empty() && line.front() == '[')
                    inGroup = line == "[supportCaseAbstracts]";
                else
                    kept += inGroup && line.find('=') != std::string::npos;
            }
        }
    }
    return kept;
}

class CustomerWindowE2E : public CustomerDesktopTest {
protected:
    void SetUp() override
    {
        CustomerDesktopTest::SetUp();
        if (readyForMore())
            SetUpWebOpener();
        if (readyForMore())
            serveTheRemoteHostSetup();
    }

    // The system's opener of web pages is a recorder of the addresses it is given, and the
    // system's administrator launcher one that runs the program plainly; the client reads its update
    // description from the server's update component and fetches pictures and the setup from
    // the server's HTTPS front, whose certificate the run's CA signed: the operator's root it is
    // given, as the run script does, and nothing else.
    std::unique_ptr<ClientProcess> startClient() override
    {
        return startClientWith({"--updateInfo", mUpdateInfo}, {{"SSL_CERT_FILE", ""}, {"XDG_DATA_HOME", dataHome()}},
                               systemPrograms.path());
    }
    // The supporter's picture, two colours side by side, made here and put into the server's
    // object store under the MD5 digest of his avatar key; answers the name it is served under.
    // The server's supporter account is no local administrator, so the key is his e-mail address.
    std::string storeSupporterPicture() const
    {
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(pictureLeft);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = picture.width() / 2; x < picture.width(); ++x)
                picture.setPixelColor(x, y, pictureRight);
        const std::string name =
            QCryptographicHash::hash(cSupporterEmail, QCryptographicHash::Md5).toHex().toStdString();
        const std::string folder = test_support::serverInfo()["components"]["store"]["folder"].GetString();
        return picture.save(QString::fromStdString(folder + "/" + name), "PNG") ? name : std::string();
    }
    // Whether the server's front answered the picture over HTTPS.
    static bool servedOverHttps(const std::string& name)
    {
        const rapidjson::Document calls = test_support::control(R"({"op":"calls","component":"front"})");
        for (const rapidjson::Value* entry : test_support::loggedEntries(calls, "request"))
            if ((*entry)["path"].GetString() == "/" + name && (*entry)["scheme"].GetString() == std::string("https") &&
                (*entry)["status"].GetInt() == 200)
                return true;
        return false;
    }
    // The file in which the recorder notes each address, one a line.
    std::string pagesOpened() const { return webOpener / "opened/pages"; }
    // The file in which the launcher notes the program and its arguments, one a line.
    std::string adminStart() const { return webOpener / "opened/admin"; }
    void SetUpWebOpener()
    {
        const std::string recorder = systemPrograms / "xdg-open";
        std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << pagesOpened() << "'\n";
        const std::string launcher = systemPrograms / "pkexec";
        std::ofstream(launcher) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << adminStart() << "'\nexec \"$@\"\n";
        std::filesystem::create_directory(webOpener / "opened");
        // The customer runs as an ordinary user: he reads and runs the recorder and the launcher
        // and writes their notes.
        ::chmod(webOpener.path().c_str(), 0755);
        ::chmod(systemPrograms.path().c_str(), 0755);
        ::chmod(recorder.c_str(), 0755);
        ::chmod(launcher.c_str(), 0755);
        ::chmod((webOpener / "opened").c_str(), 0777);
    }
    // The update component serves a description naming the Rareri-Doza setup of this system in
    // a version newer than the client's, and its archive (made by Python's zipfile): a stub
    // setup that writes its arguments, one a line, next to itself.
    void serveTheRemoteHostSetup()
    {
        mUpdateInfo = test_support::describeServedSetup(cSetupVersion, "-q");
        ASSERT_TRUE(test_support::serveArchive("setup.zip", {{test_support::cServedSetup, StubSetups::scriptText(cSetupVersion)}},
                                               cSetupVersion, "zipfile", {test_support::cServedSetup}));
    }
    // The user's data folder, which holds the product repository of a client without
    // administrator rights.
    std::string dataHome() const { return home->shared / "data"; }
    // Where the stub setup was unpacked below the user's data folder, once it wrote its
    // arguments there; empty when it did not.
    std::string unpackedSetup() const
    {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator item(dataHome(), error), end; !error && item != end;
             item.increment(error))
            if (item->path().filename() == std::string(test_support::cServedSetup) + ".argv")
                return item->path().parent_path() / test_support::cServedSetup;
        return std::string();
    }
    // Opens the menu of the program's icon in the tray and picks its last entry, "Beenden" (Up
    // from no entry goes round to the last).
    void quitFromTray(ClientProcess& client)
    {
        const auto quitting = [&client] {
            return !client.running() || client.showsLineContaining("EndScreenState entered", 1);
        };
        ASSERT_TRUE(test_support::pickTrayMenuEntry(display.name(), cTrayName, "Up Return", cStateWait, quitting))
            << "the program's icon in the tray and its menu";
    }
    // How many pixels within the rectangle pass the test.
    static int pixelsWhere(const QImage& picture, const QRect& within, const std::function<bool(const QColor&)>& test)
    {
        int count = 0;
        const QRect area = within.intersected(picture.rect());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += test(picture.pixelColor(x, y));
        return count;
    }
    // The smallest rectangle that holds every pixel within `within` of one of the colours.
    static QRect extentOf(const QImage& picture, const QRect& within, const std::vector<QColor>& colours)
    {
        QRect extent;
        const QRect area = within.intersected(picture.rect());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                for (const QColor& colour : colours)
                    if (picture.pixelColor(x, y).rgb() == colour.rgb())
                        extent |= QRect(x, y, 1, 1);
        return extent;
    }
    // Whether the summary window shows the supporter's picture, both its colours, left of his
    // name within the time a state takes; its last picture is kept under the name.
    bool summaryShowsPicture(const std::string& window, const char* name)
    {
        const QRect pictureArea(0, 95, 95, 70);
        return eventually(
            [&] {
                const QImage summary = shot(window, name);
                const QRect left = extentOf(summary, pictureArea, {pictureLeft});
                const QRect right = extentOf(summary, pictureArea, {pictureRight});
                return left.height() >= 55 && right.height() >= 55 && left.right() < right.left();
            },
            std::chrono::seconds(cStateWait));
    }
    // How many pixels within the rectangle are of the interface's orange.
    static int orangePixels(const QImage& picture, const QRect& within)
    {
        return pixelsWhere(picture, within, [](const QColor& colour) {
            return colour.red() > 200 && colour.green() > 120 && colour.green() < 200 && colour.blue() < 80;
        });
    }
    static std::vector<std::string> linesOf(const std::string& file)
    {
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The supporter asks this computer to install a Rareri-Doza for his company and the customer
    // allows it with "Ja": the client's update service fetches the setup's archive from the
    // server's update component and unpacks it in the setup's version folder below the user's
    // data folder, the administrator launcher runs the setup with its own parameter, the company as
    // one argument and "/InSessionInstall" as another, the progress window closes at its end
    // and the supporter hears the success.
    void allowInstallation(PartyProcess& supporter, const std::string& window)
    {
        Values company;
        ASSERT_TRUE(supporter.does(cAskInstall, {}, &company));
        ASSERT_EQ(company.size(), 1u);
        const std::string question = dialogOver(window);
        ASSERT_FALSE(question.empty()) << "the installation question";
        EXPECT_EQ(test_support::xdotoolOn(display.name(), "getwindowname " + question),
                  "Installation des Rareri-Doza\n");
        EXPECT_EQ(shot(question, "install_question.png").width(), 400);
        test_support::xdotoolOn(display.name(), "windowactivate --sync " + question);
        waitOutTheQuestionsHold();
        test_support::xdotoolOn(display.name(), "key Return"); // "Ja", the default button
        Values answer;
        ASSERT_TRUE(supporter.does(cInstallAnswered, {}, &answer));
        EXPECT_EQ(answer, Values{"done"}) << "the installation's answer";
        EXPECT_TRUE(eventually([&] { return visibleProgramWindows(display.name()) == std::vector<std::string>{window}; },
                               std::chrono::seconds(cStateWait)))
            << "no question and no progress window left";
        const std::string setup = unpackedSetup();
        ASSERT_FALSE(setup.empty()) << "the unpacked setup ran";
        EXPECT_EQ(std::filesystem::path(setup).parent_path().filename(), cSetupVersion);
        const std::vector<std::string> arguments{"-q", "/CompanyAccountId=F" + company[0], "/InSessionInstall"};
        EXPECT_EQ(linesOf(setup + ".argv"), arguments);
        std::vector<std::string> started{setup};
        started.insert(started.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(linesOf(adminStart()), started) << "through the administrator launcher";
    }

    // The customer files a support request for the supporter's company on the "Support-Anfrage"
    // tab and waits: the waiting view shows the sender, and the supporter sees the new unclaimed
    // case in his company's list with the customer as its client.
    void fileRequest(PartyProcess& supporter, std::unique_ptr<ClientProcess>& client, std::string& window)
    {
        Values company;
        ASSERT_TRUE(supporter.does(cCompanyNumber, {}, &company));
        ASSERT_EQ(company.size(), 1u);
        ASSERT_NO_FATAL_FAILURE(startOnline(client, window));
        clickAt(window, 245, 110); // the "Support-Anfrage" tab
        test_support::xdotoolOn(display.name(), "type --delay 50 " + company[0]);
        QImage companyFound;
        EXPECT_TRUE(eventually(
            [&] {
                companyFound = shot(window, "request_company_found.png");
                return test_support::pixelsOfColour(companyFound, found) > 100;
            },
            std::chrono::seconds(cStateWait)))
            << "the found company number's green border";
        test_support::xdotoolOn(display.name(), "key Return");
        // The case input takes the focus in its first field; the fields follow in tab order.
        EXPECT_TRUE(eventually([&] { return test_support::pixelsOfColour(shot(window, "request_case_input.png"), found) == 0; },
                               std::chrono::seconds(cStateWait)))
            << "the case input";
        for (const char* input : {"Druckerei-Muster", "Muster", "0440000002"}) {
            test_support::xdotoolOn(display.name(), std::string("type --delay 30 ") + input);
            test_support::xdotoolOn(display.name(), "key Tab");
        }
        test_support::xdotoolOn(display.name(), "type --delay 30 'Mein Drucker druckt nicht.'");
        clickAt(window, 178, 503); // "Senden"
        ASSERT_TRUE(client->showsLineContaining("AdHoc_WaitingState " + entered(1003), cStateWait)) << client->shown();
        Values request;
        ASSERT_TRUE(supporter.does(cRequestListed, {}, &request));
        EXPECT_EQ(request.size(), 2u);
        EXPECT_EQ(request.back(), "Muster") << "the sender's name";
        QImage waiting;
        EXPECT_TRUE(eventually(
            [&] {
                waiting = shot(window, "request_waiting_view.png");
                return test_support::pixelsOfColour(waiting, informationFrame) > 10000 &&
                       test_support::pixelsOfColour(waiting, found) < 100;
            },
            std::chrono::seconds(cStateWait)))
            << "the waiting view";
    }

    static constexpr const char* cSetupVersion = "15.9.0.1";
    test_support::TempFolder webOpener;
    // What stands in /usr/bin for the client over the system's own: the opener and the launcher.
    test_support::TempFolder systemPrograms;
    std::string mUpdateInfo;
    const QColor found{"#a1cf00"}, pending{"#f0aa00"}, informationFrame{247, 247, 247};
    const QColor pictureLeft{"#1f6fd0"}, pictureRight{"#d02f8f"};
    static constexpr const char* cSupporterEmail = "ann@example.org";
};

// The supporter's session number typed into the start screen is found (green border beside the
// tick); Return presses "Starten", the supporter sees this computer's user join his unclaimed
// case as its first-time client, and the applet waits for a supporter (1003). Once the supporter
// takes the case, the in-session view follows (1002) with his name and telephone number beside
// his picture (served by the test server's object store over HTTPS), greyed out while his life
// sign says he is not reachable; he asks this computer to install a Rareri-Doza, which the
// customer allows; he asks for the screen, the customer answers "Ja" to "Zugriffsanfrage", the strip shows the
// screen transmitted and remote control, and "Dauer" counts beside the caption; "NOT-AUS" ends
// the presentation, which the supporter sees, and the warning "Fernzugriff deaktiviert"
// appears. Once the supporter closes the case, the summary opens in a window of its own, in the
// company's colours, while the main window goes back to the start screen (1005, 1012). "Beenden"
// in the tray's menu then opens the company's end page once and ends the program. The summary
// stays stored until its window is closed: a restart shows it again, with his picture once the
// connection knows the object store, and Escape on it removes it for good.
TEST_F(CustomerWindowE2E, ACustomerJoinsAnUnclaimedCaseIsServedAndKeepsItsSummaryUntilHeClosesIt)
{
    const std::string picture = storeSupporterPicture();
    ASSERT_FALSE(picture.empty()) << "the supporter's picture in the object store";
    PartyProcess supporter(cSupporter);
    ASSERT_TRUE(supporter.ready());
    ASSERT_TRUE(supporter.does(cEndPage));
    Values made;
    ASSERT_TRUE(supporter.does(cCreateCase, {}, &made));
    ASSERT_EQ(made.size(), 3u);
    const std::string number = made[1];

    std::unique_ptr<ClientProcess> client;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startOnline(client, window));
    // The window may be painted a moment after the state line.
    QImage empty;
    EXPECT_TRUE(eventually(
        [&] {
            empty = shot(window, "start_screen_online_empty.png");
            return test_support::pixelsOfColour(empty, pending) > 100;
        },
        std::chrono::seconds(cStateWait)))
        << "the empty field's border";
    ASSERT_EQ(empty.size(), QSize(340, 580));
    EXPECT_EQ(test_support::pixelsOfColour(empty, found), 0);

    // The field has the focus when the window comes up.
    test_support::xdotoolOn(display.name(), "windowactivate --sync " + window);
    test_support::xdotoolOn(display.name(), "type --delay 50 " + number);
    QImage typed;
    EXPECT_TRUE(eventually(
        [&] {
            typed = shot(window, "start_screen_found_number.png");
            return test_support::pixelsOfColour(typed, found) > 100;
        },
        std::chrono::seconds(60)))
        << "the found number's green border";
    EXPECT_EQ(test_support::pixelsOfColour(typed, pending), 0);
    // The number found names the supporter's company; he then leaves the case to whoever of
    // his company takes it first, so the customer who joins waits.
    ASSERT_TRUE(client->showsLineContaining("the company of the support case is known", cStateWait))
        << client->shown();
    ASSERT_TRUE(supporter.does(cReleaseCase));

    test_support::xdotoolOn(display.name(), "key Return");
    Values joined;
    ASSERT_TRUE(supporter.does(cFirstClient, {}, &joined)) << client->shown();
    EXPECT_EQ(joined, Values{"Computer~" + test_support::thisHostName()});
    ASSERT_TRUE(client->showsLineContaining("AdHoc_WaitingState " + entered(1003), cStateWait)) << client->shown();
    // The window shows a new view a moment after the state changed: the pictures are taken
    // until they show it. The waiting view has no session field (no coloured border) but the
    // grey information frame; the in-session view has no grey frame.
    QImage waiting;
    EXPECT_TRUE(eventually(
        [&] {
            waiting = shot(window, "waiting_view.png");
            return test_support::pixelsOfColour(waiting, found) < 100 &&
                   test_support::pixelsOfColour(waiting, pending) == 0 &&
                   test_support::pixelsOfColour(waiting, informationFrame) > 10000;
        },
        std::chrono::seconds(cStateWait)))
        << "the waiting view with its grey information frame";
    EXPECT_EQ(waiting.size(), QSize(340, 580));

    ASSERT_TRUE(supporter.does(cTakeCase));
    ASSERT_TRUE(client->showsLineContaining("AdHoc_RemoteAccessState " + entered(1002), cStateWait))
        << client->shown();
    QImage inSession;
    EXPECT_TRUE(eventually(
        [&] {
            inSession = shot(window, "in_session_view.png");
            return !inSession.isNull() && test_support::pixelsOfColour(inSession, informationFrame) < 1000;
        },
        std::chrono::seconds(cStateWait)))
        << "the in-session view replaces the waiting view";
    EXPECT_EQ(inSession.width(), 340);
    // The supporter's band beside his picture: the caption with "Dauer" beside it (the session
    // is active from his taking the case), his name and his telephone number.
    const QRect supporterText(95, 100, 240, 74);
    // The meter follows the session's start, which may reach the view after the supporter's
    // name.
    std::vector<TextLine> supporterLines;
    const auto captionRight = [&] { return supporterLines.empty() ? 0 : supporterLines.front().right; };
    EXPECT_TRUE(eventually(
        [&] {
            inSession = shot(window, "in_session_view.png");
            supporterLines = textLines(inSession, supporterText);
            return supporterLines.size() == 3 && captionRight() > 250;
        },
        std::chrono::seconds(cStateWait)))
        << "caption with the meter beside it, name and telephone: " << supporterLines.size() << " lines, the first "
        << captionRight() << " pixels wide";
    // His picture left of the band, at least 60 x 60, in its own two colours side by side.
    const QRect avatarArea(0, 90, 95, 90);
    QRect avatar;
    EXPECT_TRUE(eventually(
        [&] {
            inSession = shot(window, "in_session_view.png");
            avatar = extentOf(inSession, avatarArea, {pictureLeft, pictureRight});
            return avatar.width() >= 60 && avatar.height() >= 60;
        },
        std::chrono::seconds(cStateWait)))
        << "the supporter's picture: " << avatar.width() << " x " << avatar.height();
    const auto ofColour = [&](const QColor& colour) {
        return pixelsWhere(inSession, avatar, [&](const QColor& seen) { return seen.rgb() == colour.rgb(); });
    };
    EXPECT_GT(ofColour(pictureLeft), 25 * 60) << "the picture's left half";
    EXPECT_GT(ofColour(pictureRight), 25 * 60) << "the picture's right half";
    EXPECT_LT(extentOf(inSession, avatar, {pictureLeft}).right(), extentOf(inSession, avatar, {pictureRight}).left())
        << "left and right as in the picture";
    EXPECT_TRUE(servedOverHttps(picture));
    ASSERT_NO_FATAL_FAILURE(allowInstallation(supporter, window));
    // The supporter asks for the customer's screen; the customer agrees.
    ASSERT_TRUE(supporter.does(cAskScreen));
    const std::string question = dialogOver(window);
    ASSERT_FALSE(question.empty()) << "the access question";
    EXPECT_EQ(test_support::xdotoolOn(display.name(), "getwindowname " + question), "Zugriffsanfrage\n");
    EXPECT_EQ(shot(question, "access_question.png").size(), QSize(400, 160));
    waitOutTheQuestionsHold();
    clickAt(question, 241, 136); // "Ja"
    ASSERT_TRUE(supporter.does(cPresenting)) << client->shown();
    // The state strip's icons of remote control and of the screen transmitted turn orange.
    const QRect controlIcon(16, 174, 28, 26), screenIcon(60, 174, 30, 26);
    EXPECT_EQ(orangePixels(inSession, controlIcon) + orangePixels(inSession, screenIcon), 0)
        << "nothing transmitted before";
    QImage presenting;
    EXPECT_TRUE(eventually(
        [&] {
            presenting = shot(window, "in_session_presenting.png");
            return orangePixels(presenting, controlIcon) > 20 && orangePixels(presenting, screenIcon) > 20;
        },
        std::chrono::seconds(cStateWait)))
        << "the strip's control and screen icons";
    EXPECT_TRUE(eventually(
        [&] { return shot(window, "in_session_meter.png").copy(supporterText) != presenting.copy(supporterText); },
        std::chrono::seconds(cStateWait)))
        << "the meter counts";
    // "NOT-AUS" ends the presentation, as the supporter sees, and says so.
    clickAt(window, 270, 187);
    const std::string warning = dialogOver(window);
    ASSERT_FALSE(warning.empty()) << "the emergency-stop warning";
    EXPECT_EQ(test_support::xdotoolOn(display.name(), "getwindowname " + warning), "Fernzugriff deaktiviert\n");
    shot(warning, "emergency_stop_warning.png");
    ASSERT_TRUE(supporter.does(cScreenStopped)) << client->shown();
    test_support::xdotoolOn(display.name(), "key Return");

    Values ignored;
    ASSERT_TRUE(supporter.does(cCloseSession, {}, &ignored));
    ASSERT_TRUE(supporter.does(cCloseCase, {}, &ignored));
    ASSERT_TRUE(client->showsLineContaining("AdHoc_InquiryEndState " + entered(1005), cStateWait)) << client->shown();
    ASSERT_TRUE(client->showsLineContaining("AdHoc_StartScreenState " + entered(1012), cStateWait))
        << client->shown();
    const std::string summary = otherWindow(window);
    ASSERT_FALSE(summary.empty()) << "one summary window";
    const QImage summaryShot = shot(summary, "summary_window.png");
    EXPECT_EQ(summaryShot.size(), QSize(340, 580));
    // Header and footer in the company's colours.
    const QColor companyColour(cCompanyColour), companyText(cCompanyTextColour);
    EXPECT_GT(test_support::pixelsOfColour(summaryShot.copy(0, 0, 340, 100), companyColour), 340 * 30) << "header";
    EXPECT_GT(test_support::pixelsOfColour(summaryShot.copy(0, 540, 340, 40), companyColour), 340 * 15) << "footer";
    EXPECT_GT(test_support::pixelsOfColour(summaryShot, companyText), 0) << "text in the company's text colour";
    // The title line ("Zusammenfassung vom" and the case's end) below the header, and the
    // information line ("Fernzugriff beendet") beside the strip's icon.
    EXPECT_EQ(textLines(summaryShot, QRect(0, 55, 340, 36)).size(), 1u) << "the title line";
    EXPECT_EQ(textLines(summaryShot, QRect(60, 170, 270, 34)).size(), 1u) << "the information line";
    EXPECT_TRUE(summaryShowsPicture(summary, "summary_window.png")) << "the supporter's picture in the summary";
    EXPECT_TRUE(eventually([&] { return visibleProgramWindows(display.name()) == std::vector<std::string>{summary}; },
                           std::chrono::seconds(cStateWait)))
        << "the main window went to the tray";
    EXPECT_TRUE(eventually([&] { return keptSummaries(*home) > 0; }, std::chrono::seconds(cStateWait)))
        << "the summary is stored";

    // "Beenden" in the tray's menu on the start screen: the company's end page of the case just
    // ended opens once in the desktop's browser, and the program ends.
    ASSERT_NO_FATAL_FAILURE(quitFromTray(*client));
    EXPECT_EQ(client->exitStatusWithin(cStateWait), 0) << client->shown();
    // The browser is started detached, so its note can come after the program has ended.
    eventually([&] { return !linesOf(pagesOpened()).empty(); }, std::chrono::seconds(cStateWait));
    const std::vector<std::string> opened = linesOf(pagesOpened());
    ASSERT_EQ(opened.size(), 1u) << client->shown();
    // The page's address as the company gave it, with the client's language and system added.
    const QUrl page(QString::fromStdString(opened[0]));
    const QUrl given(cEndPageAddress);
    EXPECT_EQ(page.scheme(), given.scheme()) << opened[0];
    EXPECT_EQ(page.host(), given.host()) << opened[0];
    EXPECT_EQ(page.path(), given.path()) << opened[0];

    // The same installation started again shows the summary kept; Escape closes and confirms it.
    client = startClient();
    ASSERT_TRUE(client->showsLineContaining("ShowNotConfirmedInquiryAbstractsState entered", cStateWait))
        << client->shown();
    // Known by its header in the company's colour: a window not painted yet shows no pending
    // colour either.
    std::string reopened;
    ASSERT_TRUE(eventually(
        [&] {
            for (const std::string& id : visibleProgramWindows(display.name()))
                if (test_support::pixelsOfColour(shot(id, "summary_window_reopened.png").copy(0, 0, 340, 100),
                                                 companyColour) > 340 * 30)
                    reopened = id;
            return !reopened.empty();
        },
        std::chrono::seconds(cStateWait)))
        << "the kept summary's window";
    // Shown before the connection knew the object store's address, it asks the store once it does.
    EXPECT_TRUE(summaryShowsPicture(reopened, "summary_window_reopened.png"))
        << "the supporter's picture in the kept summary";
    // Qt sends a key to the window it last saw focused: when the program's main window took
    // the focus and went to the tray before Qt saw the summary's window get it back, Escape
    // reaches the hidden main window. Focusing the summary's window anew (minimised and
    // activated again) lets Qt see it; then Escape is pressed once more.
    bool refocus = false;
    EXPECT_TRUE(eventually(
        [&] {
            if (refocus)
                test_support::xdotoolOn(display.name(), "windowminimize --sync " + reopened);
            refocus = true;
            test_support::xdotoolOn(display.name(), "windowactivate --sync " + reopened);
            test_support::xdotoolOn(display.name(), "key Escape");
            return eventually([&] { return keptSummaries(*home) == 0; }, std::chrono::seconds(3));
        },
        std::chrono::seconds(cStateWait)))
        << "the summary is confirmed";
    EXPECT_EQ(client->exitStatus(SIGTERM), 0) << client->shown();
}

// The customer files a support request for the supporter's company on the "Support-Anfrage"
// tab: the company's number is found (green border), the case input follows, and "Senden"
// sends the request. The waiting view says so and shows the sender; the supporter sees the new
// unclaimed case in his company's list with the customer as its client. "Support-Anfrage
// zurückziehen" and "Ja" leave and close it, which the supporter sees, and the start screen
// returns.
TEST_F(CustomerWindowE2E, ACustomerFilesASupportRequestAndWithdrawsIt)
{
    PartyProcess supporter(cSupporter);
    ASSERT_TRUE(supporter.ready());
    std::unique_ptr<ClientProcess> client;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(fileRequest(supporter, client, window));

    clickAt(window, 155, 502); // "Support-Anfrage zurückziehen"
    const std::string question = dialogOver(window);
    ASSERT_FALSE(question.empty()) << "the leave question";
    EXPECT_EQ(test_support::xdotoolOn(display.name(), "getwindowname " + question), "Supportfall abschließen\n");
    EXPECT_EQ(shot(question, "request_leave_question.png").width(), 400);
    clickAt(question, 241, 124); // "Ja"
    ASSERT_TRUE(supporter.does(cRequestWithdrawn));
    ASSERT_TRUE(client->showsLineContaining("AdHoc_StartScreenState entered", cStateWait)) << client->shown();
    EXPECT_EQ(client->exitStatus(SIGTERM), 0) << client->shown();
}

// While his request waits the customer picks "Beenden" in the tray's menu and answers "Ja" to
// "Supportfall abschließen": the request is left and closed, which the supporter sees, and the
// program goes on to the leave decision (1001) and ends, although the closed case reaches the
// waiting state before the server has answered the leave.
TEST_F(CustomerWindowE2E, ACustomerQuitsFromTheTrayWhileHisRequestWaits)
{
    PartyProcess supporter(cSupporter);
    ASSERT_TRUE(supporter.ready());
    std::unique_ptr<ClientProcess> client;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(fileRequest(supporter, client, window));

    std::string question;
    ASSERT_TRUE(test_support::pickTrayMenuEntry(display.name(), cTrayName, "Up Return", cStateWait, [&] {
        question = activeWindow();
        return !question.empty() && question != window;
    })) << "the close question";
    EXPECT_EQ(test_support::xdotoolOn(display.name(), "getwindowname " + question), "Supportfall abschließen\n");
    clickAt(question, 241, 124); // "Ja"
    ASSERT_TRUE(supporter.does(cRequestWithdrawn));
    // The leave decision says yes (1010) to the end screen, which ends the program.
    EXPECT_TRUE(client->showsLineContaining("EndScreenState " + entered(1010), cStateWait)) << client->shown();
    EXPECT_EQ(client->exitStatusWithin(cStateWait), 0) << client->shown();
    EXPECT_EQ(client->shown().find("AdHoc_StartScreenState " + entered(1015)), std::string::npos) << client->shown();
}

} // namespace
