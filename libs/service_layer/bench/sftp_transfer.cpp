// Uploads and downloads through the SFTP client service against OpenSSH's sshd and sftp-server
// on loopback, beside OpenSSH's own `sftp` client moving the same files against the same server
// in the same run: one file of 1 GiB, and 10,000 files of 4 KiB in one directory. The aim: the
// service reaches at least half of sftp's speed ("speed_ratio", sftp's time over the
// service's). The service asks for compression of the SSH transport, which sftp does only with
// "-C"; the run with "-C" gives the second ratio. Every time includes connecting and logging
// in; each result is compared byte for byte with its source before it counts. The files are random, so that no transport
// compression gets them cheaper. sshd runs with a throwaway account in namespaces of its own,
// which needs root; all files live in temporary folders on the local disk.
#include "ftp/SFTP_ClientServiceImpl.h"
#include "io/Path.h"
#include "support/DetectPeers.h"
#include "support/OpenSshClient.h"
#include "support/ServerProgramTools.h"
#include "support/TempFolder.h"
#include "support/TestSshd.h"
#include "support/Worker.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using service::SFTP_ClientServiceImpl;
using test_support::TestSshd;
using Clock = std::chrono::steady_clock;

const bool gInPrivateNetwork = test_support::enterPrivateNetwork();
constexpr unsigned cPort = 2022;
const char* const cPassword = "bench-secret";
constexpr int cTransferSeconds = 1200;

enum class Direction { Upload, Download };

// What one transfer moves: one file, or many files in one directory.
struct Shape {
    uint64_t fileSize;
    int fileCount;
    const char* entry; // the name of the file or of the directory
};
const Shape cOneBigFile{uint64_t(1) << 30, 1, "big.bin"};
const Shape cManySmallFiles{4096, 10000, "many"};

void writeRandomFile(const std::string& path, uint64_t size, std::mt19937_64& random)
{
    std::ofstream file(path, std::ios::binary);
    std::vector<uint64_t> block(1 << 17);
    for (uint64_t written = 0; written < size;) {
        for (uint64_t& word : block)
            word = random();
        const uint64_t count = std::min<uint64_t>(size - written, block.size() * sizeof(uint64_t));
        file.write(reinterpret_cast<const char*>(block.data()), std::streamsize(count));
        written += count;
    }
}

// Writes the shape's entry into the folder; its path.
std::string makeEntry(const std::string& folder, const Shape& shape)
{
    std::mt19937_64 random(83);
    const std::string entry = folder + "/" + shape.entry;
    if (shape.fileCount == 1) {
        writeRandomFile(entry, shape.fileSize, random);
        return entry;
    }
    ::mkdir(entry.c_str(), 0755);
    for (int file = 0; file < shape.fileCount; ++file)
        writeRandomFile(entry + "/" + std::to_string(file), shape.fileSize, random);
    return entry;
}

bool run(const QString& program, const QStringList& arguments)
{
    return test_support::runProgram(program, arguments, {}, {}, cTransferSeconds).exitCode == 0;
}

// An empty directory of the server's account, replacing what was there.
bool makeAccountDirectory(const std::string& path)
{
    const QString id = QString::number(TestSshd::cAccountId);
    return run("rm", {"-rf", QString::fromStdString(path)}) &&
           run("install", {"-d", "-o", id, "-g", id, QString::fromStdString(path)});
}

bool sameTree(const std::string& source, const std::string& copy)
{
    return run("diff", {"-r", "-q", QString::fromStdString(source), QString::fromStdString(copy)});
}

// The server, the SFTP client service with an identity forwarding, and the folders of one
// benchmark.
class SftpRig {
public:
    SftpRig() : mSshd(cPort, cPassword)
    {
        mSavedUserDirectory = hx::io::Path::mUserDirectory;
        hx::io::Path::mUserDirectory = mHome.path() + "/";
        mService.create(true);
    }
    ~SftpRig()
    {
        mService.release();
        hx::io::Path::mUserDirectory = mSavedUserDirectory;
    }

    bool ready() const { return gInPrivateNetwork && mSshd.listening(); }
    const TestSshd& sshd() const { return mSshd; }
    const test_support::TempFolder& local() const { return mLocal; }

    // The service's transfer of the entry into the directory; false when it failed or overran.
    bool serviceTransfer(Direction direction, const std::string& entry, const std::string& directory)
    {
        const auto result = std::make_shared<std::promise<hx::ErrorID>>();
        std::future<hx::ErrorID> done = result->get_future();
        const auto success = [result] { result->set_value(hx::NoError); };
        const auto failure = [result](hx::ErrorID error) { result->set_value(error); };
        const auto files = [](uint64_t, uint64_t, const std::string&, SFTP_ClientServiceImpl::KindOfProgress) {};
        const auto bytes = [](uint64_t, uint64_t) {};
        const QString target = QString::fromStdString(directory);
        mWorker.run([&] {
            if (direction == Direction::Upload)
                mService.service->uploadFiles(address(), target, {entry}, success, failure, files, bytes);
            else
                mService.service->downloadFiles(address(), target, {entry}, success, failure, files, bytes);
        });
        return done.wait_for(std::chrono::seconds(cTransferSeconds)) == std::future_status::ready &&
               done.get() == hx::NoError;
    }

    // OpenSSH's sftp with the options moving the same entry into the directory.
    bool sftpTransfer(Direction direction, const std::string& entry, const std::string& directory,
                      const QStringList& options)
    {
        const std::string command = direction == Direction::Upload ? "put" : "get";
        return test_support::runSftpBatch(mSftpFiles, address(), cPassword,
                                          command + " -r \"" + entry + "\" \"" + directory + "\"\n", options,
                                          cTransferSeconds)
                   .exitCode == 0;
    }

private:
    sl::Url_w_SSH_Auth address() const
    {
        sl::Url_w_SSH_Auth address(sl::Url("127.0.0.1", cPort));
        address.setLogin(TestSshd::cAccount);
        address.setPassphrase(cPassword);
        address.setServerHostKey(mSshd.fingerPrint());
        return address;
    }

    TestSshd mSshd;
    test_support::TempFolder mHome;
    test_support::TempFolder mLocal;
    test_support::TempFolder mSftpFiles;
    test_support::Worker mWorker{"main"};
    test_support::server_program::RedirectedService<SFTP_ClientServiceImpl> mService{mWorker};
    std::string mSavedUserDirectory;
};

// The time of one transfer into a fresh directory of its own, checked against its source; a
// negative time when it failed or its copy differs.
template <class Transfer>
double timedTransfer(const std::string& source, const std::string& directory, const char* entry,
                     const Transfer& transfer)
{
    if (!makeAccountDirectory(directory))
        return -1;
    const Clock::time_point start = Clock::now();
    const bool moved = transfer(directory);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool same = moved && sameTree(source, directory + "/" + entry);
    run("rm", {"-rf", QString::fromStdString(directory)});
    return same ? seconds : -1;
}

// Each iteration moves the entry with the service, with sftp, and with sftp asking for
// compression as the service does: the ratio to the latter shows what the service costs beyond
// the compression.
void BM_SftpTransfer(benchmark::State& state, Direction direction, Shape shape)
{
    SftpRig rig;
    if (!rig.ready()) {
        state.SkipWithError("no sshd in namespaces of its own (the benchmark needs root)");
        return;
    }
    const bool upload = direction == Direction::Upload;
    const std::string sourceFolder = upload ? rig.local().path() : rig.sshd().home() + "/source";
    const std::string targetFolder = upload ? rig.sshd().home() : rig.local().path();
    if (!upload && !makeAccountDirectory(sourceFolder)) {
        state.SkipWithError("no source folder");
        return;
    }
    const std::string source = makeEntry(sourceFolder, shape);
    if (!upload && !run("chown", {"-R", QString::number(TestSshd::cAccountId), QString::fromStdString(source)})) {
        state.SkipWithError("the source is not the account's");
        return;
    }
    double serviceSeconds = 0, sftpSeconds = 0, compressingSftpSeconds = 0;
    for (auto _ : state) {
        const double service = timedTransfer(source, targetFolder + "/service", shape.entry, [&](const std::string& to) {
            return rig.serviceTransfer(direction, source, to);
        });
        const double sftp = timedTransfer(source, targetFolder + "/sftp", shape.entry, [&](const std::string& to) {
            return rig.sftpTransfer(direction, source, to, {});
        });
        const double compressingSftp = timedTransfer(source, targetFolder + "/sftp_C", shape.entry,
                                                     [&](const std::string& to) {
                                                         return rig.sftpTransfer(direction, source, to, {"-C"});
                                                     });
        if (service < 0 || sftp < 0 || compressingSftp < 0) {
            state.SkipWithError("a transfer failed or its copy differs from the source");
            break;
        }
        state.SetIterationTime(service);
        serviceSeconds += service;
        sftpSeconds += sftp;
        compressingSftpSeconds += compressingSftp;
    }
    const double bytes = double(shape.fileSize) * shape.fileCount * double(state.iterations());
    state.SetBytesProcessed(int64_t(bytes));
    state.SetItemsProcessed(int64_t(shape.fileCount) * int64_t(state.iterations()));
    if (serviceSeconds > 0 && sftpSeconds > 0 && compressingSftpSeconds > 0) {
        state.counters["sftp_MiB_per_s"] = bytes / double(1 << 20) / sftpSeconds;
        state.counters["speed_ratio"] = sftpSeconds / serviceSeconds;
        state.counters["sftp_C_MiB_per_s"] = bytes / double(1 << 20) / compressingSftpSeconds;
        state.counters["speed_ratio_to_sftp_C"] = compressingSftpSeconds / serviceSeconds;
    }
}
BENCHMARK_CAPTURE(BM_SftpTransfer, upload_one_1GiB_file, Direction::Upload, cOneBigFile)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_SftpTransfer, download_one_1GiB_file, Direction::Download, cOneBigFile)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_SftpTransfer, upload_10000_files_of_4KiB, Direction::Upload, cManySmallFiles)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_SftpTransfer, download_10000_files_of_4KiB, Direction::Download, cManySmallFiles)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
