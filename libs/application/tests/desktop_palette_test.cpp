// The views under a person's dark desktop palette, offscreen: the application takes its style's
// standard palette at its start, so that a typed field, the chat input's hint and a question's
// text stay dark on their light grounds.
#include "presentation/UI/MultiLineInput.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/UI/StandardPalette.h"
#include "presentation/settings/SettingsFormStyles.h"
#include "support/QtApplicationEnvironment.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// The dark scheme a desktop gives, as the desktop's platform theme would hand it to the
// application before any view is built.
QPalette darkDesktopPalette()
{
    QPalette dark(QColor(0x42, 0x42, 0x45), QColor(0x22, 0x20, 0x20));
    dark.setColor(QPalette::Base, QColor(0x3d, 0x3d, 0x3d));
    for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(text, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 128));
    return dark;
}

class DarkDesktopEnvironment : public test_support::QtApplicationEnvironment {
public:
    DarkDesktopEnvironment() : QtApplicationEnvironment("desktop palette test") {}
    void SetUp() override
    {
        if (!std::getenv("QT_QPA_PLATFORM"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QtApplicationEnvironment::SetUp();
        QApplication::setPalette(darkDesktopPalette());
        presentation::useStandardPalette(*qApp);
    }
};

const auto* const darkDesktopEnvironment = testing::AddGlobalTestEnvironment(new DarkDesktopEnvironment);

int luminance(QRgb pixel)
{
    return qGray(pixel);
}

// Inside the widget's frame, its ground is the most frequent colour and its text the pixel
// farthest from it.
int contrastOf(QWidget& widget)
{
    const QImage image = widget.grab(widget.rect().adjusted(4, 4, -4, -4)).toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most) {
            ground = colour;
            most = count;
        }
    int farthest = 0;
    for (const auto& entry : counts)
        farthest = std::max(farthest, std::abs(luminance(entry.first) - luminance(ground)));
    return farthest;
}

// The chat's input with the white ground the chat gives it.
MultiLineInput* chatInput(QWidget& window)
{
    auto* input = new MultiLineInput(&window);
    input->setObjectName("chatInput");
    input->setStyleSheet("#chatInput { background-color:rgb(255, 255, 255); }");
    input->setFixedSize(240, 40);
    return input;
}

TEST(DesktopPalette, TextsStayReadableOnTheViewsGrounds)
{
    struct Case {
        const char* what;
        std::function<QWidget*(QWidget& window)> shown;
    };
    const Case cases[] = {
        {"a typed settings field",
         [](QWidget& window) {
             QLineEdit* field = settings_forms::lineEdit(&window, "password");
             field->setFixedWidth(120);
             window.show();
             QTest::keyClicks(field, "8888");
             return field;
         }},
        {"the chat input, typed",
         [](QWidget& window) {
             MultiLineInput* input = chatInput(window);
             window.show();
             QTest::keyClicks(input, "8888");
             return input;
         }},
        {"the chat input's hint",
         [](QWidget& window) {
             MultiLineInput* input = chatInput(window);
             input->setPlaceHolderText("Geben Sie eine Nachricht ein");
             window.show();
             return input;
         }},
    };
    for (const Case& c : cases) {
        QWidget window;
        QWidget* shown = c.shown(window);
        QCoreApplication::processEvents();
        // Without the focus: the cursor is drawn in the palette's colour in every case.
        shown->clearFocus();
        QCoreApplication::processEvents();
        EXPECT_GE(contrastOf(*shown), 100) << c.what;
    }
}

// A desktop that changes its colour scheme while the client runs sets the new palette on the
// application; the views keep the light palette their own colours were chosen with, also a
// question open at the change.
TEST(DesktopPalette, ADarkSchemeChosenWhileTheClientRunsLeavesTheViewsLight)
{
    const QPalette standard = QApplication::palette();
    QPointer<QUVbasicDialog> dialog = QUVbasicDialog::showYesNoDialog(
        nullptr, "Zugriffsanfrage", "", "Ann Example möchte mit dem Support beginnen. Stimmen Sie zu?", [] {}, [] {},
        nullptr, QString());
    ASSERT_TRUE(dialog);
    QCoreApplication::processEvents();

    QApplication::setPalette(darkDesktopPalette());
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), standard.color(QPalette::WindowText));
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), standard.color(QPalette::Base));
    auto* text = dialog->findChild<QLabel*>("text");
    ASSERT_NE(text, nullptr);
    EXPECT_GE(contrastOf(*text), 100);
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::setPalette(standard);
}

TEST(DesktopPalette, AQuestionsTextIsDarkOnItsLightGround)
{
    QPointer<QUVbasicDialog> dialog = QUVbasicDialog::showYesNoDialog(
        nullptr, "Zugriffsanfrage", "", "Ann Example möchte mit dem Support beginnen. Stimmen Sie zu?", [] {}, [] {},
        nullptr, QString());
    ASSERT_TRUE(dialog);
    QCoreApplication::processEvents();
    auto* text = dialog->findChild<QLabel*>("text");
    ASSERT_NE(text, nullptr);
    EXPECT_GE(contrastOf(*text), 100);
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
