#pragma once
// A window subtree carried over the wire the way a subscriber of a window tree gets it: a root
// on a sending server, subscribed by that server's recording channel, takes the subtree as a
// child and relays it; every package the channel received is then run on a root of the same
// path on a receiving server. What arrives below the receiving root is the subtree rebuilt
// from its XML form.

#include "support/RemotableTestClasses.h"

#include "presentation/RpcCall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support {

template <class Node> class WindowTreeWire {
public:
    WindowTreeWire()
    {
        mSent->setZozPathElements("tree");
        mReceived->setZozPathElements("tree");
        EXPECT_TRUE(mSender->assignObject(mSent.get()));
        EXPECT_TRUE(mReceiver->assignObject(mReceived.get()));
        mSent->mSubscribtionStateMatrix.Set(mSender.channel().id(), sl::IExternizable::Subscriber);
        mReceived->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription,
                                        mReceiver.channel().id(), false, hx::NoError);
    }

    // Sends the subtree and answers its copy as rebuilt on the receiving side; null when none
    // arrived. Every command received must have run without error.
    SmartPtr<Node> carry(const SmartPtr<Node>& subtree)
    {
        sl::ArgContainer args;
        args.mArgs[args.mCount++] = const_cast<SmartPtr<Node>*>(&subtree);
        EXPECT_EQ(mSent->rawInvoke("OnAddChildEvent", args), hx::NoError);
        for (const auto& package : mSender.channel().mPackages) {
            mText += textOf(package);
            for (const DispatchedCommand& command : dispatch(mReceiver.server(), package, mReceiver.channel().id())) {
                EXPECT_EQ(command.result.first, hx::NoError) << command.path << " " << command.method;
                mCommands.push_back(command.method);
            }
        }
        mSender.channel().mPackages.clear();
        return mReceived->children().empty() ? SmartPtr<Node>() : mReceived->children().back();
    }

    // The text of every package sent, and the methods of the commands run, in order.
    const std::string& text() const { return mText; }
    const std::vector<std::string>& commands() const { return mCommands; }

private:
    RecordingServer mSender{"home"};
    RecordingServer mReceiver{"viewer"};
    SmartPtr<Node> mSent{new Node};
    SmartPtr<Node> mReceived{new Node};
    std::string mText;
    std::vector<std::string> mCommands;
};

} // namespace test_support
