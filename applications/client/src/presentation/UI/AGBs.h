#pragma once
// The small dialog that shows a company's terms and conditions to the customer: the account's
// terms text as read-only rich text whose links open in the system's web browser (http and https
// only), and an "OK" button that hides it. The text is read once, at construction. Main thread.
#include "delegate/CallBack.h"
#include "smart_ptr/SmartPtr.h"

#include <QDialog>

#include <boost/shared_ptr.hpp>

namespace application::dm {
class CompanyAccount;
}
class Ui_AGBs;

class AGBs : public QDialog, public hx::delegate::CallBack {
    Q_OBJECT
public:
    static boost::shared_ptr<AGBs> createViewWidgetForCompanyAGBs(
        QWidget* parent, const SmartPtr<application::dm::CompanyAccount>& account);

    // The account must not be empty.
    AGBs(QWidget* parent, const SmartPtr<application::dm::CompanyAccount>& account);
    ~AGBs() override;

    bool hide();
    // Hides the dialog and announces it closed.
    bool close();
    void triggerCloseEvent() { Q_EMIT onDialogClosedEvent(); }
    void setup(QWidget* parent, const SmartPtr<application::dm::CompanyAccount>& account);
    void setupWidget(QWidget* parent);

Q_SIGNALS:
    void onDialogClosedEvent();

public Q_SLOTS:
    // Escape: leaves the terms as "OK" does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setupUI(const SmartPtr<application::dm::CompanyAccount>& account);
    void prefillDialogWithSettings(const SmartPtr<application::dm::CompanyAccount>& account);
    void onClose();

    Ui_AGBs* mForm = nullptr;
};
