#pragma once
// The summary page of an ended support case inside its summary window: who the supporter was,
// how long the remote access lasted, "Fernzugriff beendet", and the recorded chat and history on
// two pages. Closing it, or a DONE_EVENT or CLOSE_VIEW_EVENT on its bus, runs its creator's
// callback (when there is one) and deletes it later; the close callback runs at most once.
// Main thread.

#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/DM_AccessTools.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QWidget>

#include <boost/function.hpp>

#include <memory>

namespace application::dm {
class InquiryAbstractValue;
}

class Ui_EndScreenView;

class EndScreenView : public QWidget, public application::DM_AccessTools, public application::EventBusEndpoint {
    Q_OBJECT
public:
    EndScreenView(application::service::DO_Repository& objects, application::EventBus& bus,
                  const SmartPtr<application::dm::InquiryAbstractValue>& summary,
                  const boost::function<void()>& onClosed);
    ~EndScreenView() override;

    // The chat list, the page's first content, takes the keyboard focus.
    void focusChat();

public Q_SLOTS:
    void toClipboardRequest();
    void onToChat();
    void onToHistory();

protected:
    void closeEvent(QCloseEvent* event) override;
    void onEventBus(const boost::shared_ptr<QEvent>& event) override;

private:
    void setupFontsAndButtons();
    void showStateInformation();
    void end();

    std::unique_ptr<Ui_EndScreenView> mUi;
    boost::function<void()> mOnClosed;
    SmartPtr<application::dm::InquiryAbstractValue> mSummary;
};
