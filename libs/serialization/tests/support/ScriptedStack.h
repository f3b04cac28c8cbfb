#pragma once
// The two ends of a transport stack for tests, without sockets: a bottom layer whose peer
// bytes arrive when the test delivers them and whose writes are recorded, and a top layer
// that records the outcome of its open, the bytes it reads and the end it hears. Everything
// runs on the thread that made the layers, which must be a call-queue thread; `settle` runs
// the calls the layers queued there.
// Header-only: the handshake fuzz targets use it too.

#include "ErrorID.h"
#include "threading/Threads.h"
#include "transport/Channels/TransportLayer.h"

#include <string>
#include <vector>

namespace test_support {

class ScriptedPeerLayer : public sl::TransportLayer {
public:
    void accept(const SuccessCallback& success, const FailureCallback& failure) override { open(success); }
    void connect(const SuccessCallback& success, const FailureCallback& failure) override { open(success); }

    void close(hx::ErrorID reason) override
    {
        if (mReason == hx::NoError)
            mReason = reason;
        if (mState != sl::CONNECTED)
            return;
        mState = sl::CLOSED;
        const hx::ErrorID reported = mReason != hx::NoError ? mReason : hx::sl_ConnectionClosed;
        post2worker([this, reported] { sl::TransportLayer::onClose(reported); });
    }
    hx::ErrorID read(uint64_t count, hx::mem::MemoryAtomList* destination) override
    {
        if (count > mBuffered.length())
            return mState == sl::CONNECTED ? hx::sl_WrongState : hx::hx_CouldNotReadFile;
        mBuffered.pop_front(*destination, static_cast<uint32_t>(count));
        return hx::NoError;
    }
    hx::ErrorID readAll(hx::mem::MemoryAtomList* destination) override
    {
        mBuffered.pop_front(*destination, mBuffered.length());
        return hx::NoError;
    }
    void write(const hx::mem::MemoryAtomList& data, const WrittenCallback& written) override
    {
        std::string bytes;
        data.peek(bytes);
        mSent += bytes;
    }
    sl::State state() const override { return mState; }

    // The peer's bytes arrive as one received chunk.
    void deliver(const std::string& bytes)
    {
        if (mState != sl::CONNECTED || bytes.empty())
            return;
        mBuffered.write(bytes);
        onReadable();
    }
    // Each piece arrives as a chunk of its own.
    void deliverInSegments(const std::string& bytes, size_t segment)
    {
        for (size_t at = 0; at < bytes.size(); at += segment) {
            deliver(bytes.substr(at, segment));
            settle();
        }
    }
    // What the layers above wrote since the last call.
    std::string takeSent() { return std::exchange(mSent, std::string()); }

    static void settle()
    {
        for (int round = 0; round < 8; ++round)
            hx::threading::ThreadObj::currentThreadObj()->WaitEx(0);
    }

private:
    void open(const SuccessCallback& success)
    {
        mState = sl::CONNECTED;
        if (!success.empty())
            post2worker(success);
    }

    hx::mem::MemoryAtomList mBuffered;
    std::string mSent;
    hx::ErrorID mReason = hx::NoError;
    sl::State mState = sl::CLOSED;
};

class RecordingTopLayer : public sl::TransportLayer {
public:
    void open(bool accepting)
    {
        const SuccessCallback success = [this] { ++successes; };
        const FailureCallback failure = [this](hx::ErrorID code) { failures.push_back(code); };
        if (accepting)
            accept(success, failure);
        else
            connect(success, failure);
    }
    void onReadable() override
    {
        ++readableEvents;
        hx::mem::MemoryAtomList bytes;
        readAll(&bytes);
        std::string text;
        bytes.peek(text);
        received += text;
    }
    void onClose(hx::ErrorID reason) override { closes.push_back(reason); }

    int successes = 0;
    std::vector<hx::ErrorID> failures;
    int readableEvents = 0;
    std::string received;
    std::vector<hx::ErrorID> closes;
};

} // namespace test_support
