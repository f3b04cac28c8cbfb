#include "clipboard/ClipboardRMI.h"

#include "log/FullLog.h"
#include "threading/Locks.h"

namespace service {

void ClipboardRMI::describe(sl::ClassDescription<ClipboardRMI>& c)
{
    c.base<sl::IExternizable>();
    c.behaviour(sl::IS_INTERFACE);
    c.xmlName("ZozClipboard");
    c.method<&ClipboardRMI::onChangedContentEvent>("onChangedContentEvent", sl::AddressLabel::EVENT);
}

void ClipboardRMI::subscribeClipboardEvents(IClipboardEvent* receiver)
{
    hx::threading::UpgradeReaderLock lock(this);
    mReceivers.insert(receiver);
}

void ClipboardRMI::unsubscribeClipboardEvents(IClipboardEvent* receiver)
{
    hx::threading::UpgradeReaderLock lock(this);
    mReceivers.erase(receiver);
}

void ClipboardRMI::onChangedContentEvent(const Formats& formats, unsigned int contentId, const OwnerRef& owner)
{
    hx::threading::UpgradeReaderLock lock(this);
    const std::set<IClipboardEvent*> receivers = mReceivers;
    for (IClipboardEvent* receiver : receivers)
        receiver->onChangedContentEvent(formats, contentId, owner);
}

unsigned int ClipboardRMI::setClipboardRef(const Formats& formats, unsigned int, const OwnerRef&)
{
    hx::FullLog(hx::LogWarning) << "clipboard exchange not available: " << formats.size()
                                << " formats of '" << getZozPath() << "' stay where they are";
    return sl::AddressLabel::CreateTransactionId();
}

} // namespace service
