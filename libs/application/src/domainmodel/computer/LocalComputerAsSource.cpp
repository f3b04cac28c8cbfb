#include "domainmodel/computer/LocalComputerAsSource.h"

#include "domainmodel/computer/LocalComputer.h"
#include "threading/Posting.h"

namespace application::dm {

LocalComputerAsSource::LocalComputerAsSource(const SmartPtr<LocalComputer>& computer) : mComputer(computer)
{
    if (mComputer)
        mComputer->getChangeEvent().connect(this, &LocalComputerAsSource::notifyChange,
                                            hx::threading::currentThreadInfo());
}

LocalComputerAsSource::~LocalComputerAsSource()
{
    disconnect_all();
}

SmartPtr<Computer> LocalComputerAsSource::computer() const
{
    return mComputer ? mComputer->computer() : SmartPtr<Computer>();
}

} // namespace application::dm
