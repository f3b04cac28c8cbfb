#pragma once
// A local computer whose answers the test sets; nothing changes by itself.

#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"

#include <string>

namespace test_support {

class LocalComputerDouble : public application::dm::LocalComputer {
public:
    SmartPtr<application::dm::Computer> computer() const override { return record; }
    std::string displayName() const override { return name; }
    SmartPtr<application::dm::LoggedOnUser> loggedOnUserPtr() const override { return loggedOnUser; }
    SmartPtr<application::dm::ConsoleUser> consoleUserPtr() const override { return consoleUser; }
    SmartPtr<application::dm::LocalComputerInquiry> localComputerInquiry() const override { return inquiry; }
    bool hasActiveFileTransfers() const override { return fileTransfers; }
    bool isAdHocSessionForbidden() const override { return adHocForbidden; }
    hx::delegate::signal0<>& hotKeyEvent() override { return hotKey; }

    SmartPtr<application::dm::Computer> record;
    std::string name;
    SmartPtr<application::dm::LoggedOnUser> loggedOnUser;
    SmartPtr<application::dm::ConsoleUser> consoleUser;
    SmartPtr<application::dm::LocalComputerInquiry> inquiry;
    bool fileTransfers = false;
    bool adHocForbidden = false;
    hx::delegate::signal0<> hotKey;
};

} // namespace test_support
