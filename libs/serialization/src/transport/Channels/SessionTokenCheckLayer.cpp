#include "transport/Channels/SessionTokenCheckLayer.h"

#include "transport/Channels/SessionTokenLines.h"

namespace sl {

SessionTokenCheckLayer* SessionTokenCheckLayer::create(const std::string& token)
{
    auto* layer = new SessionTokenCheckLayer;
    layer->init(token);
    return layer;
}

bool SessionTokenCheckLayer::isInitialized() const
{
    return !mToken.empty();
}

void SessionTokenCheckLayer::startHandshake()
{
    HandshakeLayerBase::startHandshake();
    if (state() == CONNECTING)
        send(SessionTokenLines::tokenLine(mToken));
}

bool SessionTokenCheckLayer::scanLine()
{
    while (!mFailed) {
        hx::mem::MemoryAtomList received;
        if (read(1, &received) != hx::NoError)
            return false;
        char byte = 0;
        received.pop_front(&byte, 1);
        if (byte == SessionTokenLines::kLineEnd)
            return true;
        if (byte == '\0' || mLine.size() == SessionTokenLines::kMaxLineLength)
            mFailed = true;
        else
            mLine += byte;
    }
    return false;
}

void SessionTokenCheckLayer::continueHandshake()
{
    if (!scanLine()) {
        if (mFailed)
            abortHandshake(hx::sl_UnsupportedProtocol);
        return;
    }
    using Verdict = SessionTokenLines::Verdict;
    Verdict verdict;
    if (state() == CONNECTING) {
        verdict = SessionTokenLines::judgeAnswer(mLine);
    } else {
        verdict = SessionTokenLines::judgeTokenLine(mLine, mToken);
        if (verdict != Verdict::Malformed)
            send(SessionTokenLines::answerLine(verdict == Verdict::Accepted));
    }
    switch (verdict) {
    case Verdict::Accepted:
        finishHandshake(hx::NoError);
        break;
    case Verdict::Refused:
        abortHandshake(hx::sl_ConnectionRefused);
        break;
    case Verdict::Malformed:
        abortHandshake(hx::sl_UnsupportedProtocol);
        break;
    }
}

} // namespace sl
