#pragma once
// The notice the customer sees while the module of the session number's product generation is
// prepared: three texts and two pictures, no buttons. It only informs: it posts and hears no
// event and reads no domain object; the version-switch state does the switch. Main thread.
#include "startup/Applet/DM_AccessTools.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QWidget>

#include <memory>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The widget tree of the view; the rows repeat the look of the waiting page.
class Ui_SwitchVersionView {
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QFrame* frame = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label_5 = nullptr;
    QFrame* frame_2 = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_2 = nullptr;
    QFrame* frame_3 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_6 = nullptr;

    void setupUi(QWidget* view);
    void retranslateUi(QWidget* view);
};

class SwitchVersionView : public QWidget, public application::DM_AccessTools, public application::EventBusEndpoint {
    Q_OBJECT
public:
    SwitchVersionView(application::service::DO_Repository& repository, application::EventBus& bus);
    ~SwitchVersionView() override;

    // Hides the view and tells whether it was visible.
    bool hide();
    // Leaves the bus.
    void destroy();
    const Ui_SwitchVersionView& form() const { return *mUi; }

protected:
    // The main window closes its page when it is closed: the notice stays, as it asks.
    void closeEvent(QCloseEvent* event) override;

private:
    void setupFontSizes();

    std::unique_ptr<Ui_SwitchVersionView> mUi;
};
