#include "remote_access/zoz/ClipboardState.h"

namespace service::zoz {

ClipboardState::ClipboardState(const SmartPtr<ClipboardRMI>& clipboard) : mClipboardObject(clipboard)
{
    if (mClipboardObject)
        mClipboardObject->subscribeClipboardEvents(this);
}

ClipboardState::~ClipboardState()
{
    clear();
}

void ClipboardState::setClipboardRef(const ClipboardState& other)
{
    if (mClipboardObject)
        mClipboardObject->setClipboardRef(other.mContentFormats, other.mContentId, other.mContentRef);
}

void ClipboardState::set(const ClipboardRMI::Formats& formats, uint32_t contentId, const ClipboardRMI::OwnerRef& owner)
{
    mContentId = contentId;
    mContentFormats = formats;
    mContentRef = owner;
}

void ClipboardState::reset()
{
    mContentId = cNoContent;
    mSnapshotId = cNoContent;
    mContentFormats.clear();
    mContentRef = ClipboardRMI::OwnerRef();
}

void ClipboardState::disconnect()
{
    if (mClipboardObject)
        mClipboardObject->unsubscribe(hx::sl_DisconnectByUser);
}

void ClipboardState::disconnectAndReset()
{
    disconnect();
    reset();
}

bool ClipboardState::isConnected() const
{
    return mClipboardObject && (mClipboardObject->getSubscribtionState() & sl::IExternizable::Subscribed) != 0;
}

void ClipboardState::clear()
{
    if (!mClipboardObject)
        return;
    mClipboardObject->unsubscribeClipboardEvents(this);
    mClipboardObject = SmartPtr<ClipboardRMI>();
}

bool ClipboardState::countsAsOwnContent(const ClipboardRMI::OwnerRef& owner) const
{
    const int32_t behaviour = mClipboardObject->getWorkBehaviour();
    // This computer's clipboard: only content put there here names the object itself.
    if ((behaviour & sl::IS_SERVER) && sl::presentation::WeakReferenceData::isMyself(*mClipboardObject, owner))
        return true;
    // The remote clipboard's proxy: only content of the host object it is bound to.
    return (behaviour & sl::IS_CLIENT) && owner && mClipboardObject->getZozPath() == owner->mResourcePath;
}

void ClipboardState::onChangedContentEvent(const ClipboardRMI::Formats& formats, unsigned int contentId,
                                           const ClipboardRMI::OwnerRef& owner)
{
    if (mClipboardObject && countsAsOwnContent(owner))
        set(formats, contentId, owner);
}

} // namespace service::zoz
