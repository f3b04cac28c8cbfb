#pragma once
// The recorder's end of a channel at its RPC server: what a recorded source sends to this
// channel is appended to the linked movie, as meta content for the meta stream and as stream
// content for the data stream. Packages that arrive while no movie is linked are dropped and
// counted.
//
// Threads: packages arrive on the connector's work thread (the recorder's); link and unlink
// run there too.

#include "recording/RecorderRMI.h"
#include "transport/SourceSinkConnector.h"

#include <atomic>
#include <cstdint>

namespace service {
class SWF_Movie;
}

namespace service::recording {

class RecorderConnector : public sl::SourceSinkConnector {
public:
    static const char cChannelName[];

    RecorderConnector(RecorderRMI::StreamType type, const SmartPtr<hx::threading::ThreadInfo>& workThread);
    ~RecorderConnector() override;

    void link(const SmartPtr<SWF_Movie>& movie) { mMovie = movie; }
    void unlink() { mMovie.reset(); }
    uint32_t written() const { return mWritten; }
    uint32_t dropped() const { return mDropped; }

    unsigned getPendingBytes(sl::PriorityLevel) const override { return 0; }
    void logProfile(sl::PriorityLevel) override {}

protected:
    void onAddedConnector(int) override {}
    void onRemovedConnector(int, const std::string&) override {}
    void onWriteEvent(PackagePtr& package) override;

private:
    SmartPtr<SWF_Movie> mMovie;
    const RecorderRMI::StreamType mType;
    std::atomic<uint32_t> mWritten{0};
    std::atomic<uint32_t> mDropped{0};
};

} // namespace service::recording
