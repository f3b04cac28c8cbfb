#pragma once
// The base of the client's view and applet tests: the runtime, a Qt application and a
// repository (isolated unless the test asks for the connected form, whose RPC service the test
// registers) holding a configuration, a local computer with its support-case link and a
// desired connection, all doubles, over the service repository the test hands in (none by
// default), with the autostart entries in a private folder. Main thread.

#include "app_elements/SharedAppElements.h"
#include "doubles/ConfigurationDouble.h"
#include "domainmodel/values/ProductRole.h"
#include "domainmodel/online/DesiredConnection.h"
#include "private/MelkoApplication.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "support/AutostartHome.h"
#include "support/LocalComputerDouble.h"
#include "support/UserDoubles.h"
#include "support/ViewTurns.h"
#include "LibraryLifetime.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_support {

class ClientObjectsTest : public testing::Test {
protected:
    enum class Form { Isolated, Connected };

    explicit ClientObjectsTest(const char* applicationName, ::service::ServiceRepository* services = nullptr,
                               Form form = Form::Isolated)
    {
        hx::MelkoApplication::GetDynamicSingletonPtr(applicationName);
        hx::InitializeManager();
        app_elements::InitializeSharedAppElements();
        objects.reset(form == Form::Connected
                          ? application::service::DO_Repository::createConnected_Repository(services)
                          : application::service::DO_Repository::createIsolated_Repository(services));
        put(config);
        computer->inquiry = caseLink;
        put(computer);
        put(connection);
    }
    ~ClientObjectsTest() override
    {
        objects.reset();
        app_elements::ReleaseSharedAppElements();
        hx::ReleaseManager();
        hx::MelkoApplication::ReleaseSingleton();
    }

    template <class T> void put(const SmartPtr<T>& object)
    {
        object->bind(nullptr, objects.get(), object->getType());
        objects->localRepository().add(object);
    }

    void setRole(melko::COMPONENT_ROLE role)
    {
        objects->localRepository().creator().registerType<application::dm::ProductRole>();
        objects->localRepository().add(objects->createLocalSingleton<application::dm::ProductRole>(role));
    }

    test_support::AutostartHome autostartHome;
    std::unique_ptr<application::service::DO_Repository> objects;
    SmartPtr<ConfigurationDouble> config{new ConfigurationDouble};
    SmartPtr<LocalComputerDouble> computer{new LocalComputerDouble};
    SmartPtr<LocalCaseDouble> caseLink{new LocalCaseDouble};
    SmartPtr<ConnectionDouble> connection{new ConnectionDouble};
};

} // namespace test_support
