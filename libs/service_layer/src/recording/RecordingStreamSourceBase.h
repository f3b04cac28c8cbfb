#pragma once
// Makes a remotable object (T derives from sl::IExternizable and answers isServer()) a source
// a recorder can record: the recorder's channel subscribes to the object as a root
// subscriber, so it receives the object's state and events the way every subscriber does.
//
// Threads: the subscriptions are handled on the object's RPC-server thread (posted there from
// any other thread), so start, stop and pause return before they have taken effect;
// isRecording reads the subscription rows as they are at the moment.

#include "ErrorID.h"
#include "recording/RecordingStreamSourceLCI.h"
#include "smart_ptr/SmartPtr.h"

#include <utility>

namespace service::recording {

template <class T> class RecordingStreamSourceBase : public T, public RecordingStreamSourceLCI {
public:
    // The life-cycle mark of a recordable source.
    static constexpr hx::LifeCycleState cStreamSourceMark = 64;

    template <class... Args> explicit RecordingStreamSourceBase(Args&&... args) : T(std::forward<Args>(args)...)
    {
        this->addLifeCycleMark(cStreamSourceMark);
    }

    void start(int channel) override { this->asyncSubscribe(channel, true); }
    void stop(int channel) override { this->asyncUnsubscribe(channel, hx::sl_StopRecording); }
    void pause(int channel, bool paused) override
    {
        if (paused)
            stop(channel);
        else
            start(channel);
    }
    bool isStreamAvailable() const override
    {
        return this->isServer() || (this->getSubscribtionState() & (T::Subscribing | T::Subscribed)) != 0;
    }
    bool isRecording(int channel) const override { return this->hasClientRootSubscriber(channel); }
    void getRecordingStreamSourceLCI(RecordingStreamSourceLCI** out) override
    {
        if (out)
            *out = this;
    }
};

} // namespace service::recording
