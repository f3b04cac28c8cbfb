#pragma once
// The window of one ended support case's summary, beside the main window: the company's logo,
// name and colours at top and bottom, "Zusammenfassung vom <date> <time>" (the case's creation
// date, the end time of its last session), and the summary page between. It opens at the
// geometry stored under its key and stores its own there when closed. Closing it by its close
// button or by Escape stores the geometry, closes the page (which runs the creator's callback
// once and posts CLOSE_VIEW_EVENT on the window's bus) and deletes the window later.
// A window made by open() owns its private bus, which lives exactly as long as the window.
// Main thread.

#include "delegate/Observable.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/DM_AccessTools.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QDialog>

#include <boost/function.hpp>

#include <memory>
#include <string>

namespace application::dm {
class Configuration;
class InquiryAbstractValue;
class ProductVersion;
} // namespace application::dm

class Ui_SingleEndView;

class SingleEndView : public QDialog,
                      public hx::delegate::Observable,
                      public application::DM_AccessTools,
                      public application::EventBusEndpoint {
    Q_OBJECT
public:
    SingleEndView(application::service::DO_Repository& repository, application::EventBus& bus,
                  const SmartPtr<application::dm::InquiryAbstractValue>& inquiryAbstract,
                  const std::string& geometryKey, const boost::function<void()>& onClose);
    ~SingleEndView() override;

    // A new window on a private bus of 50 events that it owns, shown; it deletes itself when
    // closed, so the caller keeps no reference.
    static SingleEndView* open(application::service::DO_Repository& repository,
                               const SmartPtr<application::dm::InquiryAbstractValue>& inquiryAbstract,
                               const std::string& geometryKey, const boost::function<void()>& onClose);

    // Whether a summary window is open that is not being closed: the one whose closing runs
    // its creator's callback does not count.
    static bool isAnyOpen();

    void restoreGeometryFromConfiguration();
    void saveGeometryToConfiguration();
    // Escape ends the window like its close button.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SingleEndView(application::service::DO_Repository& repository, std::unique_ptr<application::EventBus> bus,
                  const SmartPtr<application::dm::InquiryAbstractValue>& inquiryAbstract,
                  const std::string& geometryKey, const boost::function<void()>& onClose);

    void setupUI(const boost::function<void()>& onClose);
    void showCompany();
    QString informationLine() const;
    void setupFontSizes();
    void update2CompanyColors();
    SmartPtr<application::dm::ProductVersion> productVersion();

    SmartPtr<application::dm::Configuration> mConfiguration;
    SmartPtr<application::dm::InquiryAbstractValue> mInquiryAbstract;
    std::string mGeometryKey;
    std::unique_ptr<Ui_SingleEndView> mUi;
    // Empty unless the window was made by open().
    std::unique_ptr<application::EventBus> mOwnBus;
    // From the start of its closing on, while it is still shown and runs the callback.
    bool mClosing = false;
};
