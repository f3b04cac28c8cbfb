#include "remote_process/PsEndpoint.h"

namespace service {

void PsEndpoint::tryReconnect(const sl::Url& url)
{
    if (url.equals(mUrl))
        return;
    mUrl = url;
    close();
    if (mUrl.isValidAddress())
        open(mUrl);
    notifyChange();
}

uint32_t PsEndpoint::first() const
{
    return mOutput.first();
}

uint32_t PsEndpoint::last() const
{
    return mOutput.current();
}

Output PsEndpoint::get(uint32_t from, uint32_t to) const
{
    return mOutput.subout(from, to);
}

void PsEndpoint::receiveState(const PsState& state)
{
    mState = state;
    mStateReceived = true;
    notifyChange();
}

void PsEndpoint::receiveOutput(Output& chunks)
{
    mOutput.merge(chunks);
    mOutput.trim(cMaxOutput, Output::cMaxBytes);
    notifyChange();
}

} // namespace service
