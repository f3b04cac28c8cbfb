#pragma once
// The start template of the client process: takes the single-instance right, builds the
// client's domain model and root objects, then starts the user interface, or for the
// non-interactive privileges (3 and 4) runs headless on the guard's answer (a lock that no
// other instance holds but that could not be taken ends that run in an error). Its exit phase
// removes the interface, demolishes the model and gives up the right, and reports after the
// demolition's done. Main thread.

#include "StartModes.h"
#include "startup/Controller/StartupTemplateBase.h"
#include "startup/InstanceHandOver.h"
#include "startup/ProductEnums.h"
#include "startup/Templates/Applet.h"

#include <boost/shared_ptr.hpp>

#include <memory>

namespace service {
class ProcessRightToLifeObserver;
class ServiceRepository;
} // namespace service

namespace application::dm {
class DM_Builder;
}

namespace application::controller {

class AsClient : public StartupTemplateBase {
public:
    static unsigned int implements() { return quvenal::AsClient; }
    static SmartPtr<IStartupTemplate> create() { return SmartPtr<IStartupTemplate>(new AsClient); }
    // The interface every client process with user interface starts; set once by main.
    static AppletFactory& appletFactory();
    // Made instead in a run without user interface that holds the right to run: what such a
    // process shows of itself (the executable's state lines on the terminal).
    static AppletFactory& headlessAppletFactory();
    // The hand-over calls a second instance sends to the rightful one; set once by the
    // interface that offers the matching methods. Empty: a second instance hands nothing over.
    static InstanceHandOver::Calls& handOverCalls();

    AsClient();
    ~AsClient() override;

    void onAppInit(hx::ErrorID code, const OnResult& onResult) override;
    void onAppRun(hx::ErrorID code, const OnResult& onResult) override;
    void onAppExit(hx::ErrorID code, const OnResult& onResult) override;

    static melko::COMPONENT_ROLE componentRole(quvenal::PrivilegeOfProcess privilege);
    static bool runsWithoutUi(quvenal::PrivilegeOfProcess privilege);

    application::service::DO_Repository* getDO_Repository() const;
    ::service::ServiceRepository* serviceRepository() const;
    const boost::shared_ptr<::service::ProcessRightToLifeObserver>& guard() const { return mGuard; }

private:
    hx::ErrorID tryEnforceMyRightToLife();
    static void configureQtApplication(bool showsWindows);
    hx::ErrorID createDomainModelForGuest();
    void createAndConfigureRootObjectsForGuest();
    // The process's IPC server listens; the rightful instance publishes its address, a
    // second one with a user interface hands over to the rightful instance of its session.
    void setupIPC();
    quvenal::PrivilegeOfProcess privilege() const;
    hx::ErrorID runWithoutUi();
    hx::ErrorID runWithUi();
    void startApplet(const AppletFactory& factory);
    void onReadyForContinueDeletion(hx::ErrorID code, const OnResult& onResult);
    static void onQuitRequestFromRightToLifeObserver();

    boost::shared_ptr<::service::ProcessRightToLifeObserver> mGuard;
    std::unique_ptr<application::dm::DM_Builder> mBuilder;
    hx::ErrorID mInitResult = hx::NoError;
    std::unique_ptr<IApplet> mApplet;
};

} // namespace application::controller
