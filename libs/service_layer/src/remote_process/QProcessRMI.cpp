#include "remote_process/QProcessRMI.h"

#include "delegate/QueuedCalls.h"
#include "presentation/JsonMessage.h"
#include "process/IPC_ServerService.h"
#include "threading/Posting.h"
#include "tools/ByteRuns.h"

#include <QTextCodec>

#include <algorithm>
#include <exception>
#include <string_view>

namespace service {

namespace {

using RmiSuccess = middleware::RpcReceiver::SuccessCallback;
using RmiFailure = middleware::RpcReceiver::FailureCallback;
// The wrapper and the call's parameters, read by position from the JSON array.
using RmiMethod = boost::function<void(QProcessRMI&, sl::JsonMessage&, const RmiSuccess&, const RmiFailure&)>;

const std::string cRmiEmpty = "[]";

std::string rmiReadString(sl::JsonMessage& params)
{
    std::string value;
    params.ReadString(value);
    return value;
}

void rmiPost(const boost::function<void()>& call)
{
    hx::threading::post2current(hx::delegate::makeFunctorBox(call));
}

// The MIB number of ISO 8859-1, whose bytes are the first 256 code points.
constexpr int cLatin1Mib = 4;

// Latin-1 written straight as UTF-8: the codec's way goes through a UTF-16 copy twice the
// chunk's size, and most output is Latin-1. The runs of ASCII between other bytes are found
// sixteen bytes at a time and appended whole; output that is all ASCII is copied as it is.
std::string rmiLatin1AsUtf8(const QByteArray& bytes)
{
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    const auto asciiRun = [end](const char* at) {
        return at + hx::tools::asciiRunLength(std::string_view(at, static_cast<size_t>(end - at)));
    };
    const char* at = asciiRun(begin);
    if (at == end)
        return std::string(begin, end);
    std::string text;
    text.reserve(static_cast<size_t>(bytes.size()) +
                 static_cast<size_t>(std::count_if(at, end, [](char c) { return c & 0x80; })));
    text.append(begin, at);
    while (at != end) {
        const auto byte = static_cast<unsigned char>(*at++);
        text += static_cast<char>(0xC0 | (byte >> 6));
        text += static_cast<char>(0x80 | (byte & 0x3F));
        const char* const run = at;
        at = asciiRun(at);
        text.append(run, at);
    }
    return text;
}

// A reader keeps the bytes of a character that a read cut short for the next read.
std::string rmiAsUtf8(QTextCodec* codec, QTextDecoder& reader, const QByteArray& bytes)
{
    if (codec->mibEnum() == cLatin1Mib)
        return rmiLatin1AsUtf8(bytes);
    const QByteArray text = reader.toUnicode(bytes).toUtf8();
    return std::string(text.constData(), static_cast<size_t>(text.size()));
}

} // namespace

QProcessRMI::QProcessRMI(const SmartPtr<IPC_ServerService>& server, const boost::shared_ptr<QProcess>& process,
                         const PsInfo& record, uint32_t limit)
    : mOutputSubscribers(server), mStateSubscribers(server), mMaxOutput(limit), mIpcServer(server),
      mProcess(process), mPsInfo(record), mSelf(std::make_shared<QProcessRMI*>(this))
{
    useCodec(QTextCodec::codecForName("Latin-1"));
    registerMethods();
    connectProcess();
}

QProcessRMI::~QProcessRMI()
{
    mClosing = true;
    mSelf.reset();
    for (const QMetaObject::Connection& connection : mConnections)
        QObject::disconnect(connection);
    mProcess.reset();
}

void QProcessRMI::registerMethods()
{
    const std::vector<std::pair<const char*, RmiMethod>> methods{
        {"QProcess::subscribeOutputChannels",
         [](QProcessRMI& rmi, sl::JsonMessage& params, const RmiSuccess& ok, const RmiFailure& fail) {
             uint32_t from = 0;
             params.ReadUnsignedInt(from);
             const std::string name = rmiReadString(params);
             rmi.mOutputSubscribers.subscribe({name, ok, fail}, messageHolding(rmi.mOutput.subout(from, Output::cNone)));
         }},
        {"QProcess::subscribeProcessState",
         [](QProcessRMI& rmi, sl::JsonMessage& params, const RmiSuccess& ok, const RmiFailure& fail) {
             const std::string name = rmiReadString(params);
             rmi.mStateSubscribers.subscribe({name, ok, fail}, messageHolding(PsState(rmi.mProcess)));
         }},
        {"QProcess::unsubscribeOutputChannels",
         [](QProcessRMI& rmi, sl::JsonMessage& params, const RmiSuccess& ok, const RmiFailure& fail) {
             rmi.mOutputSubscribers.unsubscribe(rmiReadString(params), ok, fail);
         }},
        {"QProcess::unsubscribeProcessState",
         [](QProcessRMI& rmi, sl::JsonMessage& params, const RmiSuccess& ok, const RmiFailure& fail) {
             rmi.mStateSubscribers.unsubscribe(rmiReadString(params), ok, fail);
         }},
        {"QProcess::writeChannel",
         [](QProcessRMI& rmi, sl::JsonMessage& params, const RmiSuccess& ok, const RmiFailure&) {
             rmi.writeChannel(rmiReadString(params));
             ok(cRmiEmpty);
         }},
        {"QProcess::terminate",
         [](QProcessRMI& rmi, sl::JsonMessage&, const RmiSuccess& ok, const RmiFailure&) {
             rmi.terminate();
             ok(cRmiEmpty);
         }},
        {"QProcess::kill",
         [](QProcessRMI& rmi, sl::JsonMessage&, const RmiSuccess& ok, const RmiFailure&) {
             rmi.kill();
             ok(cRmiEmpty);
         }},
        {"QProcess::setTextCodec",
         [](QProcessRMI& rmi, sl::JsonMessage& params, const RmiSuccess& ok, const RmiFailure& fail) {
             rmi.setTextCodec(rmiReadString(params), [ok] { ok(cRmiEmpty); }, fail);
         }},
    };
    const std::weak_ptr<QProcessRMI*> self = mSelf;
    for (const auto& [name, method] : methods) {
        const RmiMethod call = method;
        mIpcServer->rcv().registerHandler(name, [self, call](const std::string& text, const RmiSuccess& ok,
                                                             const RmiFailure& fail) {
            const std::shared_ptr<QProcessRMI*> rmi = self.lock();
            if (!rmi) {
                fail(hx::hx_NotInitialized);
                return;
            }
            // Parameters of a peer that do not read as the method's get a clear refusal.
            SmartPtr<sl::JsonMessage> params(new sl::JsonMessage);
            try {
                params->reset(text);
                call(**rmi, *params, ok, fail);
            } catch (const std::exception&) {
                fail(hx::hx_WrongParameter);
            }
        });
    }
}

void QProcessRMI::connectProcess()
{
    QProcess* process = mProcess.get();
    mConnections = {
        QObject::connect(process, &QProcess::errorOccurred, process, [this] { onState(); }),
        QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
                         [this] { onState(); }),
        QObject::connect(process, &QProcess::stateChanged, process, [this] { onState(); }),
        QObject::connect(process, &QProcess::readyReadStandardOutput, process, [this] { onOutput(StdOut); }),
        QObject::connect(process, &QProcess::readyReadStandardError, process, [this] { onOutput(ErrOut); }),
    };
}

void QProcessRMI::onOutput(ChannelType channel)
{
    const QByteArray bytes =
        channel == StdOut ? mProcess->readAllStandardOutput() : mProcess->readAllStandardError();
    if (mClosing)
        return;
    QTextDecoder& reader = channel == StdOut ? *mOutReader : *mErrorReader;
    std::string text = rmiAsUtf8(mCodec, reader, bytes);
    if (text.empty())
        return; // all of it is the start of a character the next read completes
    // The chunk is sent on its own and then moved into the log, never copied.
    Output newest;
    newest.insert(SingleOutput{mOutput.next(), channel, std::move(text)});
    mOutputSubscribers.broadcastSuccess(messageHolding(newest));
    mOutput.merge(newest);
    mOutput.trim(mMaxOutput, Output::cMaxBytes);
    notifyChange();
}

void QProcessRMI::onState()
{
    if (mClosing)
        return;
    mStateSubscribers.broadcastSuccess(messageHolding(PsState(mProcess)));
    notifyChange();
}

void QProcessRMI::writeChannel(const std::string& text)
{
    const QByteArray bytes = mWriter->fromUnicode(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    mProcess->write(bytes);
}

void QProcessRMI::fireFinishRequest()
{
    if (!mFinishRequest)
        return;
    const FinishRequest request = mFinishRequest;
    mFinishRequest.clear();
    request();
}

void QProcessRMI::terminate()
{
    fireFinishRequest();
    mProcess->terminate();
}

void QProcessRMI::kill()
{
    fireFinishRequest();
    mProcess->kill();
}

void QProcessRMI::setTextCodec(const std::string& name, const Done& done, const Failure& failure)
{
    QTextCodec* codec = QTextCodec::codecForName(QByteArray::fromStdString(name));
    if (!codec) {
        rmiPost([failure] { failure(hx::hx_NotSupportedFormat); });
        return;
    }
    useCodec(codec);
    rmiPost(done);
}

void QProcessRMI::useCodec(QTextCodec* codec)
{
    mCodec = codec;
    mOutReader = std::make_unique<QTextDecoder>(codec);
    mErrorReader = std::make_unique<QTextDecoder>(codec);
    // A byte order mark before each write would reach the child in the middle of its input.
    mWriter = std::make_unique<QTextEncoder>(codec, QTextCodec::IgnoreHeader);
}

hx::ErrorID QProcessRMI::error() const
{
    return translate(mProcess->error());
}

QProcess::ProcessState QProcessRMI::state() const
{
    return mProcess->state();
}

QProcess::ExitStatus QProcessRMI::exitStatus() const
{
    return mProcess->exitStatus();
}

int QProcessRMI::exitCode() const
{
    return mProcess->exitCode();
}

} // namespace service
