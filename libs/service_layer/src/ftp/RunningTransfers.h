#pragma once
// The transfer jobs of one SFTP client service that have not ended, and the stop request they
// share. A service that shuts down asks its jobs to stop and waits for them, so that no transfer
// outlives it: a process that ends after its services tears down the libraries (OpenSSL among
// them) that a running transfer still calls. Shared by the service and its jobs; counting and
// stopping may happen on any threads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace service::ftp {

class RunningTransfers {
public:
    // One job, counted in for as long as it lives unless the stop came first.
    class Job {
    public:
        explicit Job(RunningTransfers& transfers) : mTransfers(transfers), mAdmitted(transfers.admit()) {}
        ~Job()
        {
            if (mAdmitted)
                mTransfers.leave();
        }
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;

        // False for a job that began after the stop: it transfers nothing.
        explicit operator bool() const { return mAdmitted; }

    private:
        RunningTransfers& mTransfers;
        const bool mAdmitted;
    };

    // Checked by the jobs between the steps of their transfers.
    const std::atomic<bool>& stopRequested() const { return mStopRequested; }

    // Asks every job to stop, those that begin later too, and waits until none runs, at most for
    // the time given; false when one still runs then.
    bool stop(std::chrono::milliseconds wait);

private:
    bool admit();
    void leave();

    std::atomic<bool> mStopRequested{false};
    std::mutex mMutex;
    std::condition_variable mLeft;
    int mRunning = 0;
};

} // namespace service::ftp
