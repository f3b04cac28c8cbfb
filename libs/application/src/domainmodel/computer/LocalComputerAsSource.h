#pragma once
// The local computer as a source of this computer's record for the Rareri-Doza set-up and
// the automatic update: answers the local computer's record and passes on each of its change
// announcements. Owner thread (the main thread) only.

#include "delegate/CallBack.h"
#include "domainmodel/computer/LocalComputerSource.h"

namespace application::dm {

class LocalComputer;

class LocalComputerAsSource : public LocalComputerSource, public hx::delegate::CallBack {
public:
    explicit LocalComputerAsSource(const SmartPtr<LocalComputer>& computer);
    ~LocalComputerAsSource() override;

    SmartPtr<Computer> computer() const override;

private:
    SmartPtr<LocalComputer> mComputer;
};

} // namespace application::dm
