#pragma once
// The page every settings tab derives from: it builds the tab's form once, before the derived
// tab's constructor fills it, gives every text widget the settings' pixel size of 14 (check
// boxes and radio buttons their style resource too, wherever they sit) and lets layouts place
// push buttons by their widget rectangle. The context-menu style is appended to the page's own
// style sheet so that menus opened inside the tab share the system's look. Main thread.

#include "delegate/CallBack.h"
#include "presentation/settings/SettingsTab.h"
#include "startup/Applet/DM_AccessTools.h"
#include "tools/Fonts.h"
#include "tools/StyleSheets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <boost/shared_ptr.hpp>

template <class Form>
class SettingsTabBase : public SettingsTab, public QWidget, public hx::delegate::CallBack, public application::DM_AccessTools {
public:
    static constexpr int cPixelSize = 14;

    SettingsTabBase(application::service::DO_Repository& repository, QWidget* parent)
        : QWidget(parent, Qt::WindowFlags()), application::DM_AccessTools(&repository)
    {
        setupUI();
    }
    ~SettingsTabBase() override { disconnect_all(); }

    QWidget* widget() override { return this; }

protected:
    void setupUI()
    {
        if (mForm)
            return;
        mForm.reset(new Form());
        mForm->setupUi(this);
        setupFontSizes();
        setupButtonAttributes();
        setStyleSheet(styleSheet() + QString::fromStdString(tools::getContextMenuStyle()));
    }

    void setupFontSizes()
    {
        // A widget of two classes of the list is sized twice; the order is the form's own.
        sizeAll<QLabel>();
        sizeAll<QPushButton>();
        sizeAll<QToolButton>();
        for (QCheckBox* box : findChildren<QCheckBox*>()) {
            tools::setPixelSizeTo(box, cPixelSize);
            tools::setStylesheetForCheckBox(box);
        }
        sizeAll<QLineEdit>();
        sizeAll<QGroupBox>();
        for (QRadioButton* button : findChildren<QRadioButton*>()) {
            tools::setPixelSizeTo(button, cPixelSize);
            tools::setStylesheetForRadioButton(button);
        }
        sizeAll<QTextEdit>();
        sizeAll<QComboBox>();
        sizeAll<QTextBrowser>();
    }

    void setupButtonAttributes()
    {
        for (QPushButton* button : findChildren<QPushButton*>())
            button->setAttribute(Qt::WA_LayoutUsesWidgetRect, true);
    }

    Form& form() const { return *mForm; }

private:
    template <class W> void sizeAll()
    {
        for (W* child : findChildren<W*>())
            tools::setPixelSizeTo(child, cPixelSize);
    }

    boost::shared_ptr<Form> mForm;
};
