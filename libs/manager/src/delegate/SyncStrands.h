#pragma once
// The named strands of a multi-step asynchronous operation: every outstanding step opens a
// strand and closes it when its answer has come; the owner asks whether any is still open.

#include "threading/Locks.h"

#include <boost/function.hpp>

#include <set>
#include <string>

namespace hx::delegate {

class SyncStrands : public threading::Lockable {
public:
    SyncStrands() { init(); }

    // Closes every strand without notice.
    void init();
    // An empty name does nothing; a name opens at most once.
    void addStrand(const std::string& name);
    void addStrand(const char* name) { addStrand(std::string(name ? name : "")); }
    // Notifies the change also when the name was not open.
    void removeStrand(const std::string& name);
    void removeStrand(const char* name) { removeStrand(std::string(name ? name : "")); }
    void tryRemoveStrand(const std::string& name) { removeStrand(name); }
    void tryRemoveStrand(const char* name) { removeStrand(name); }
    bool hasActiveStrands();

    // Posted to the changing thread's queue after every change.
    void setChangeCallback(const boost::function<void()>& callback);
    void notifyChange();

private:
    std::set<std::string> mStrands;
    boost::function<void()> mChangeCallback;
};

} // namespace hx::delegate
