#pragma once
// The state strip of the in-session view: whether the supporter controls this computer, whether
// its screen is transmitted, whether files are transferred and whether the session is recorded,
// each as an icon with its tooltip, and the emergency-stop button ("NOT-AUS") with which the
// customer takes remote control away at once; the local computer's hot key does the same. When
// the VNC server program ends while this computer presents, it ends the presenting in the
// session, as a stop of the customer's would, since nobody sees the screen any more. It reads
// everything from the domain objects, follows their announcements and posts nothing on the bus.
// Main thread; only the hot key may come from another thread.

#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/DM_AccessTools.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QWidget>

#include <memory>

namespace service {
class VncServerService;
}

namespace application::dm {
class Computer;
class InquiryRdModelProjection;
class LocalComputer;
class LoggedOnUser;
class Session;
class SessionImpl;
} // namespace application::dm

class Ui_InRemoteAccessStateView;

class InRemoteAccessStateView : public QWidget, public application::DM_AccessTools, public application::EventBusEndpoint {
    Q_OBJECT
public:
    explicit InRemoteAccessStateView(QWidget* parent = nullptr);
    ~InRemoteAccessStateView() override;

    // Once, by the in-session view: builds the form and binds the case, the local computer and
    // its record.
    void setup(application::service::DO_Repository& repository, application::EventBus& bus,
               const SmartPtr<application::dm::LoggedOnUser>& user,
               const SmartPtr<application::dm::InquiryRdModelProjection>& projection);

    bool isWithActiveRemoteAccess() const;
    // The assigned supporter's name, or "Ihr Supporter" without one.
    QString supporterName() const;

public Q_SLOTS:
    void onEmergencyStop();

private:
    SmartPtr<application::dm::SessionImpl> activeSession() const;
    bool meShowsScreen() const;
    bool meIsRemoteControlled() const;
    bool recordingIsActive() const;
    void onSessionChanged(const SmartPtr<application::dm::Session>& session);
    void updateRemoteAccessIcons();
    void updateRecordingIcon();
    void updateFileTransferIcon();
    void updateButton();
    void onHotKey();
    // The answers to the stop of the session of that serial.
    void onEmergencyStopDone(int32_t session);
    void onEmergencyStopFailed(hx::ErrorID error, int32_t session);
    void followVncServer();
    void onVncServerChanged();

    std::unique_ptr<Ui_InRemoteAccessStateView> mUi;
    SmartPtr<application::dm::LoggedOnUser> mLoggedOnUser;
    SmartPtr<application::dm::InquiryRdModelProjection> mInquiryProjection;
    SmartPtr<application::dm::LocalComputer> mLocalComputer;
    SmartPtr<application::dm::Computer> mComputer;
    SmartPtr<::service::VncServerService> mVncServer;
    // The program served the screen at the last announcement.
    bool mScreenServed = false;
    // The serial of the session whose emergency stop has not been answered yet, 0 for none:
    // unlike a reference it keeps no session alive that never answers, and unlike an address it
    // never takes a later session for a destroyed one.
    int32_t mStoppingSerial = 0;
};
