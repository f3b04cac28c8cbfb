#pragma once
// How deep the calling thread is inside the log: a record that ends while its thread is
// already writing another, or on the log's own writer thread, writes nothing.

namespace hx {

class InsideLog {
public:
    InsideLog() { ++depth(); }
    ~InsideLog() { --depth(); }
    InsideLog(const InsideLog&) = delete;
    InsideLog& operator=(const InsideLog&) = delete;

    // True for the outermost log activity of the thread.
    bool outermost() const { return depth() == 1; }

private:
    static int& depth()
    {
        thread_local int value = 0;
        return value;
    }
};

} // namespace hx
