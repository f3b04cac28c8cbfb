// Completion of a call's address from the called method's role and the target object: the
// destinations the caller left open, and the sending server's network address in front of
// the paths of Events and Responses.

#include "presentation/AddressLabel.h"

#include "log/FullLog.h"
#include "presentation/IExternizable.h"
#include "rpc/RPC_Server.h"

namespace sl {

bool AddressLabel::FinishAddressLabel(const IExternizable* target, const MethodInfo* method)
{
    if (!method)
        method = target->getTypeInfo()->GetMethod(mMethod);
    if (method) {
        mRoleFlags = method->GetRole();
        mTransportProperties = method->GetTransportProperties();
    }
    return InitializeDestinations(target, method);
}

bool AddressLabel::InitializeDestinations(const IExternizable* target, const MethodInfo* method)
{
    if (mRoleFlags & PRIVATE) {
        hx::FullLog(hx::LogError) << "prevent calling a private method remotly: '"
                                  << (method ? method->GetName() : mMethod) << "'";
        clearMultiCastAddress();
        mSingleDestination = cNoChannel;
        return false;
    }
    if (!mMultiCast && mSingleDestination == cNoChannel) {
        if (mRoleFlags & EVENT) {
            const SubscribtionStateMatrix& matrix = target->mSubscribtionStateMatrix;
            hx::threading::LockableGuard guard(const_cast<SubscribtionStateMatrix*>(&matrix));
            if (matrix.getSetPositions(SubscribtionStateMatrix::Subscriber) > 0)
                setMultiCastAddress(matrix, SubscribtionStateMatrix::Subscriber);
        } else if (mRoleFlags & REQUEST) {
            mSingleDestination = target->getHomeChannel();
        } else if (mRoleFlags & BROADCAST) {
            mSingleDestination = cAllChannels;
        } else {
            const int32_t response = target->getResponseChannel();
            mSingleDestination = response != cNoChannel ? response : SerializationContext::GetCallerChannel();
        }
    }
    bool hasDestination;
    if (mSingleDestination >= 0 && mSingleDestination != mExcludedChannel) {
        hasDestination = true;
    } else if (mMultiCast) {
        if (mExcludedChannel >= 0 && mExcludedChannel < mMultiCast->width())
            mMultiCast->Reset(mExcludedChannel, 0);
        hasDestination = mMultiCast->count() > 0;
    } else {
        hasDestination = mSingleDestination == cAllChannels && mExcludedChannel != cAllChannels;
    }
    if (!hasDestination)
        return false;
    if (mRoleFlags & (EVENT | RESPONSE))
        if (const SmartPtr<RPC_Server> server = target->getRpcServer())
            mPath = server->getNetworkAddress() + mPath;
    return true;
}

} // namespace sl
