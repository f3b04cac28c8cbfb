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
    // One job, counted in until it ends (at the latest when it goes) unless the stop came first.
    class Job {
    public:
        explicit Job(RunningTransfers& transfers) : mTransfers(transfers), mAdmitted(transfers.admit()) {}
        ~Job() { end(); }
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;

        // False for a job that began after the stop: it transfers nothing.
        explicit operator bool() const { return mAdmitted; }
        // Leaves the running ones, once; whether the job's result may still be reported: not
        // after the shutdown stopped waiting for the jobs, when their owners may be gone.
        bool end()
        {
            if (!mEnded) {
                mEnded = true;
                mReportable = mTransfers.leave(mAdmitted);
            }
            return mReportable;
        }

    private:
        RunningTransfers& mTransfers;
        const bool mAdmitted;
        bool mEnded = false;
        bool mReportable = false;
    };

    // Checked by the jobs between the steps of their transfers.
    const std::atomic<bool>& stopRequested() const { return mStopRequested; }

    // Asks every job to stop, those that begin later too, and waits until none runs, at most for
    // the time given; false when one still runs then. Jobs that end after the wait report nothing.
    bool stop(std::chrono::milliseconds wait);

private:
    bool admit();
    bool leave(bool admitted);

    std::atomic<bool> mStopRequested{false};
    std::mutex mMutex;
    std::condition_variable mLeft;
    int mRunning = 0;
    bool mWaitOver = false;
};

} // namespace service::ftp
