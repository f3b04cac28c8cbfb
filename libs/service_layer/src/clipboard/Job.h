#pragma once
// A piece of work that runs by itself and tells one listener when it has ended. The clipboard
// copy is the only kind.
//
// Threads: a job may end on any thread; its listener is set and cleared under the job's lock
// and called outside it.

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <string>

namespace service {

class Job : public hx::threading::Lockable, public virtual hx::smart_ptr::Obj {
public:
    // The type names by which a job tells what it transfers; the clipboard copy takes the last.
    static const std::string cFileTransfer;
    static const std::string cDirectoryTransfer;
    static const std::string cClipboardTransfer;

    class IJobEvent : public virtual hx::smart_ptr::Obj {
    public:
        virtual void onOutputProgressEvent(const SmartPtr<Job>& job) {}
        virtual void onJobIOResultEvent(const SmartPtr<Job>& job, hx::ErrorID result) {}
    };

    explicit Job(const std::string& name) : mName(name) {}
    ~Job() override = default;

    virtual void cancel() = 0;
    virtual bool isDone() const = 0;
    virtual bool isIdle() const = 0;
    virtual hx::ErrorID getLastError() const = 0;
    // (0, 1 when done without error, bytes so far, bytes announced).
    virtual void getProgress(unsigned int& first, unsigned int& succeeded, unsigned long& progress,
                             unsigned long& total) const = 0;

    const std::string& name() const { return mName; }
    // Under the job's lock.
    void setListener(IJobEvent* listener);

protected:
    // Pins the listener, read under the job's lock.
    IJobEvent* listener(hx::smart_ptr::HoldAlive& pin);

private:
    IJobEvent* mListener = nullptr;
    const std::string mName;
};

} // namespace service
