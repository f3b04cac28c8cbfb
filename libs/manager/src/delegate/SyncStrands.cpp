#include "delegate/SyncStrands.h"

#include "threading/Posting.h"

namespace hx::delegate {

void SyncStrands::init()
{
    threading::LockableGuard guard(this);
    mStrands.clear();
}

void SyncStrands::addStrand(const std::string& name)
{
    threading::LockableGuard guard(this);
    if (name.empty())
        return;
    mStrands.insert(name);
    notifyChange();
}

void SyncStrands::removeStrand(const std::string& name)
{
    threading::LockableGuard guard(this);
    mStrands.erase(name);
    notifyChange();
}

bool SyncStrands::hasActiveStrands()
{
    threading::LockableGuard guard(this);
    return !mStrands.empty();
}

void SyncStrands::setChangeCallback(const boost::function<void()>& callback)
{
    threading::LockableGuard guard(this);
    mChangeCallback = callback;
}

void SyncStrands::notifyChange()
{
    threading::LockableGuard guard(this);
    if (mChangeCallback)
        threading::post(SmartPtr<Foo_w_ArgsBase>(bind_w_args(mChangeCallback)));
}

} // namespace hx::delegate
