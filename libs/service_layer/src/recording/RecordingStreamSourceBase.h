#pragma once
// Makes a remotable object (T derives from sl::IExternizable) a source
// a recorder can record: the recorder's channel subscribes to the object as a root
// subscriber, so it receives the object's state and events the way every subscriber does.
//
// Threads: the subscriptions are handled on the object's RPC-server thread (posted there from
// any other thread), so start, stop and pause return before they have taken effect;
// isRecording reads the subscription rows as they are at the moment.

#include "ErrorID.h"
#include "presentation/ISerializable.h"
#include "recording/RecordingStreamSourceLCI.h"
#include "smart_ptr/SmartPtr.h"

#include <type_traits>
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
        return servesTheStream() || (this->getSubscribtionState() & (T::Subscribing | T::Subscribed)) != 0;
    }
    bool isRecording(int channel) const override { return this->hasClientRootSubscriber(channel); }
    void getRecordingStreamSourceLCI(RecordingStreamSourceLCI** out) override
    {
        if (out)
            *out = this;
    }

private:
    template <class U, class = void> struct AnswersIsServer : std::false_type {};
    template <class U>
    struct AnswersIsServer<U, std::void_t<decltype(std::declval<const U&>().isServer())>> : std::true_type {};

    // A class that says whether it serves answers itself; otherwise its work behaviour does.
    bool servesTheStream() const
    {
        if constexpr (AnswersIsServer<T>::value)
            return this->isServer();
        else
            return (this->getWorkBehaviour() & sl::IS_SERVER) != 0;
    }
};

} // namespace service::recording
