#pragma once
// What a recorder needs of every source it records. A recorder records a source by
// subscribing its connection's channel to it: from then on the channel receives the source's
// state and events like any other subscriber. `channel` is always the index of the recorder
// connection's channel at the source's RPC server.

namespace service::recording {

class RecordingStreamSourceLCI {
public:
    virtual ~RecordingStreamSourceLCI() = default;

    // Subscribes the channel to the source.
    virtual void start(int channel) = 0;
    // Ends the channel's subscription.
    virtual void stop(int channel) = 0;
    // stop while paused, start again when resumed.
    virtual void pause(int channel, bool paused) = 0;
    // Whether the source has a stream to give: it is the home of its state, or its own
    // subscription at its home is being set up or established.
    virtual bool isStreamAvailable() const = 0;
    // Whether the channel holds a root subscription of the source.
    virtual bool isRecording(int channel) const = 0;
    // The interface through which the source is recorded; a source may hand out another one.
    virtual void getRecordingStreamSourceLCI(RecordingStreamSourceLCI** out) = 0;

protected:
    RecordingStreamSourceLCI() = default;
    RecordingStreamSourceLCI(const RecordingStreamSourceLCI&) = default;
    RecordingStreamSourceLCI& operator=(const RecordingStreamSourceLCI&) = default;
};

} // namespace service::recording
