#include "recording/flash/RecorderConnector.h"

#include "recording/flash/SWF_Movie.h"

namespace service::recording {

const char RecorderConnector::cChannelName[] = "Recorder";

RecorderConnector::RecorderConnector(RecorderRMI::StreamType type, const SmartPtr<hx::threading::ThreadInfo>& workThread)
    : sl::SourceSinkConnector(sl::ChannelAttributes{sl::RECORDER_CONNECTOR, cChannelName, workThread}), mType(type)
{
}

RecorderConnector::~RecorderConnector()
{
    hx::delegate::CallBack::disconnect_all();
}

void RecorderConnector::onWriteEvent(PackagePtr& package)
{
    const SmartPtr<SWF_Movie> movie = mMovie;
    if (!movie || !package) {
        ++mDropped;
        return;
    }
    if (mType == RecorderRMI::META_STREAM)
        movie->addMetaContent(*package, -1);
    else
        movie->addStreamContent(*package, -1);
    ++mWritten;
}

} // namespace service::recording
