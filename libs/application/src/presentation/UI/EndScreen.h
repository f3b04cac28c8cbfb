#pragma once
// The end of the module: the end page set for the last support session opens in the desktop
// browser (only an http or https address; the language and operating-system keys are added),
// and the applet is asked once to move on with CLOSE_VIEW_EVENT, whether or not a browser
// could open the page. Reacts to an attached HTML window's changes; none is attached in this
// build. Main thread.

#include "domainmodel/values/SplashScreenUrlValue.h"
#include "html_control/HtmlWindow.h"
#include "startup/Applet/DM_AccessTools.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QObject>

#include <boost/shared_ptr.hpp>

class EndScreen : public QObject, public application::DM_AccessTools, public application::EventBusEndpoint {
    Q_OBJECT
public:
    EndScreen(application::service::DO_Repository& objects, application::EventBus& bus);
    ~EndScreen() override;

    void createAndShow(const application::dm::SplashScreenUrlValue& splash);
    // Posts at most once in the end screen's life.
    void postCloseViewEvent();
    // Without an HTML window these do nothing.
    void show();
    void hide();
    void onHtmlEvent(app_elements::window::HtmlControlLCI::HtmlChange change);

private:
    boost::shared_ptr<application::presentation::UI::HtmlWindow> mHtmlWindow;
};
