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
    return mOutput.empty() ? cNoLine : mOutput.begin()->first;
}

uint32_t PsEndpoint::last() const
{
    return mOutput.empty() ? cNoLine : mOutput.rbegin()->first;
}

Output PsEndpoint::get(uint32_t from, uint32_t to) const
{
    // A range whose start lies above its end holds no line; the map's range would be undefined.
    if (from > to)
        return {};
    return Output(mOutput.lower_bound(from), mOutput.upper_bound(to));
}

void PsEndpoint::receiveState(const PsState& state)
{
    mState = state;
    mStateReceived = true;
    notifyChange();
}

void PsEndpoint::receiveOutput(uint32_t number, const SingleOutput& line)
{
    mOutput[number] = line;
    notifyChange();
}

} // namespace service
