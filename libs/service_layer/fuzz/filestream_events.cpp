// FileStream traffic as a peer may send it: events for a master client with two slaves (any
// transaction ids, -1 included, block indexes, offsets near 4 GiB, pieces raw or said to be
// compressed, zlib bombs, any property bits) and requests for a server over an in-memory
// device, mixed with the slaves' own reads, opens, closes and aborts. Whatever arrives: no
// crash, no allocation beyond the caps, no block in the master's cache that no slave asked
// for, and no finished read longer than it asked.
//
// Input: a sequence of operations, each an opcode byte and its fields (numbers as 4
// little-endian bytes, payloads with a 2-byte length); a field cut short reads as zeros.
#include "FuzzBytes.h"
#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "FuzzBytes.h"
#include "deflate/CompressState.h"
#include "rpc/RPC_Server.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace service::block_device;
using hx::mem::MemoryAtomList;

class Input : public fuzz_support::FuzzBytes {
public:
    using FuzzBytes::FuzzBytes;
    MemoryAtomList payload()
    {
        const uint32_t length = byte() | (uint32_t(byte()) << 8);
        std::string bytes;
        for (uint32_t i = 0; i < length && !done(); ++i)
            bytes.push_back(static_cast<char>(byte()));
        return MemoryAtomList(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
};

// The device of the server: bytes in memory, writes capped so the target stays small.
class MemoryDevice : public BlockDeviceLCI {
public:
    bool isOpened() const override { return mOpen; }
    hx::ErrorID open(hx::io::File::AccessMode) override { return mOpen = true, hx::NoError; }
    hx::ErrorID close() override { return mOpen = false, hx::NoError; }
    hx::ErrorID flush() override { return hx::NoError; }
    uint32_t read(MemoryAtomList& out, uint32_t count) override
    {
        const uint64_t at = std::min<uint64_t>(mPosition, mData.size());
        const std::string piece = mData.substr(at, count);
        out.push_back(piece.data(), static_cast<uint32_t>(piece.size()));
        mPosition = at + piece.size();
        return static_cast<uint32_t>(piece.size());
    }
    uint32_t write(const MemoryAtomList& data) override
    {
        if (mPosition + data.length() > cLargest)
            return 0;
        std::string bytes;
        data.peek(bytes);
        if (mData.size() < mPosition + bytes.size())
            mData.resize(mPosition + bytes.size());
        mData.replace(mPosition, bytes.size(), bytes);
        mPosition += bytes.size();
        return static_cast<uint32_t>(bytes.size());
    }
    hx::ErrorID truncate() override
    {
        if (mPosition > cLargest)
            return hx::hx_CouldNotWriteFile;
        mData.resize(mPosition);
        return hx::NoError;
    }
    hx::ErrorID seek(int64_t offset, hx::io::SEEK_MODE) override
    {
        if (offset < 0)
            return hx::hx_FileNotOpen;
        mPosition = static_cast<uint64_t>(offset);
        return hx::NoError;
    }
    uint64_t length() const override { return mData.size(); }
    void registerNotify(hx::io::NotifyInterface*, hx::io::Notify) override {}
    void unregisterNotify(hx::io::NotifyInterface*) override {}
    void inspectChanges() override {}

private:
    static constexpr uint64_t cLargest = 1 << 20;
    std::string mData = std::string(200000, 'd');
    uint64_t mPosition = 0;
    bool mOpen = false;
};

MemoryAtomList bomb(uint32_t zeros)
{
    hx::CompressState state;
    state.initializeCompressionStates(1);
    MemoryAtomList list(std::string(zeros, '\0').data(), zeros);
    list.compress(state.stream(), Z_FINISH);
    return list;
}

const char* const cTypes[] = {"open4read", "open4write", "open4readwrite", "close", "cancel", "truncate", "x"};

struct Streams {
    SmartPtr<BlockDeviceStreamClient> master, a, b;
    SmartPtr<BlockDeviceStreamServer> home;
    // (slave, read id) -> requested length, and the blocks the slaves asked for.
    std::vector<std::pair<BlockDeviceStreamClient*, std::pair<int, uint64_t>>> reads;
    std::set<uint32_t> asked;

    int transaction(Input& in)
    {
        const uint8_t choice = in.byte();
        const std::vector<uint32_t> pending = master->actions().transactions();
        if (choice < 128 && !pending.empty())
            return static_cast<int>(pending[choice % pending.size()]);
        return choice < 192 ? -1 : static_cast<int>(in.number());
    }
    BlockDeviceStreamClient& slave(Input& in) { return in.byte() & 1 ? *b : *a; }

    void run(Input& in)
    {
        using EP = BlockDeviceStreamRMI::EVENT_PROPERTIES;
        const uint8_t op = in.byte() % 14;
        switch (op) {
        case 0: {
            BlockDeviceStreamClient& s = slave(in);
            const uint64_t offset = in.number();
            const uint64_t length = in.number() % 300000;
            const int id = s.read(offset, length);
            if (id != -1) {
                reads.push_back({&s, {id, length}});
                for (uint64_t block = offset / 65536; block * 65536 < offset + length && block < (1ull << 32); ++block)
                    asked.insert(static_cast<uint32_t>(block));
            }
            break;
        }
        case 1: {
            const int t = transaction(in);
            const uint32_t block = in.byte() < 200 ? in.byte() % 8 : in.number();
            const uint8_t flags = in.byte();
            MemoryAtomList data = (flags & 0x80) ? bomb(65536u << (flags & 7)) : in.payload();
            master->onReadBytesEvent(t, static_cast<int>(block), data, flags & 0x40, static_cast<EP>(flags & 15));
            break;
        }
        case 2: {
            const int t = transaction(in);
            master->onIOResultEvent(t, cTypes[in.byte() % 7], static_cast<hx::ErrorID>(in.number()));
            break;
        }
        case 3: {
            const int t = transaction(in);
            master->onIOErrorEvent(t, "ioError", "e", static_cast<hx::ErrorID>(in.number()), static_cast<EP>(in.byte() & 15));
            break;
        }
        case 4: {
            const int t = transaction(in);
            master->onOutputProgressEvent(t, "outputProgress", in.number(), in.number(), static_cast<EP>(in.byte() & 15));
            break;
        }
        case 5:
            master->onClearCacheEvent();
            break;
        case 6:
            home->readBlockRequest(static_cast<int>(in.number()), in.byte() < 200 ? in.byte() % 8 : in.number());
            break;
        case 7: {
            const int id = static_cast<int>(in.number());
            const uint32_t offset = in.number();
            const uint8_t flags = in.byte();
            const MemoryAtomList data = (flags & 0x80) ? bomb(65536u << (flags & 7)) : in.payload();
            home->writeBytesRequest(id, offset, data, flags & 0x40);
            break;
        }
        case 8:
            home->truncateRequest(static_cast<int>(in.number()), in.number());
            break;
        case 9:
            home->openAsyncRequest(static_cast<int>(in.number()), static_cast<hx::io::File::AccessMode>(in.byte() & 15));
            break;
        case 10: {
            const int id = static_cast<int>(in.number());
            const std::set<int> named{static_cast<int>(in.number())};
            home->abortRequest(id, named, in.byte() & 1);
            break;
        }
        case 11:
            home->closeRequest(static_cast<int>(in.number()));
            break;
        case 12: {
            BlockDeviceStreamClient& s = slave(in);
            const uint8_t what = in.byte() % 3;
            if (what == 0)
                s.open(in.byte() & 1 ? "read" : "update");
            else if (what == 1)
                s.close();
            else
                s.abort();
            break;
        }
        default:
            master->freeContent(in.number());
            break;
        }
    }

    void check()
    {
        for (const uint32_t block : master->cache().blocks())
            if (!asked.count(block))
                std::abort();
        for (const auto& [client, read] : reads) {
            const auto finished = client->getFinishedReadRequest(read.first);
            if (finished.first && finished.first->length() > read.second)
                std::abort();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SmartPtr<sl::RPC_Server> server(sl::RPC_Server::Create(
        "streams", false, false, false, SmartPtr<sl::TypeRepository>(new sl::TypeRepository),
        sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, sl::RPC_Server::cChannelName, {}}));
    {
        SmartPtr<sl::IExternizable> parent(new sl::IExternizable("parent"));
        server->assignObject(parent.get());
        Streams streams;
        streams.master = new BlockDeviceStreamClient(*parent, "h");
        streams.a = new BlockDeviceStreamClient(*parent, "h");
        streams.b = new BlockDeviceStreamClient(*parent, "h");
        streams.home = new BlockDeviceStreamServer(*parent, "", SmartPtr<BlockDeviceLCI>(new MemoryDevice), SHARE_ALL,
                                                   false, "home", false);
        if (!streams.master->isMaster() || !streams.a->isSlave() || !streams.b->isSlave())
            std::abort();
        streams.a->open("read");
        streams.b->open("update");
        Input in(data, size);
        for (int steps = 0; !in.done() && steps < 256; ++steps) {
            streams.run(in);
            streams.check();
        }
        streams.a = streams.b = SmartPtr<BlockDeviceStreamClient>();
        streams.master = SmartPtr<BlockDeviceStreamClient>();
        streams.home = SmartPtr<BlockDeviceStreamServer>();
        server->removeObject(parent.get());
    }
    sl::RPC_Server::Destroy(server.get());
    return 0;
}
