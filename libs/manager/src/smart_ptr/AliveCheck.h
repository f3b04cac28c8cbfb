#pragma once
// The life sign of an object. The owner keeps the token it constructed, which holds the one
// strong reference to a flag; copies (taken into asynchronous completions, handed to other
// components) hold only a weak reference and find the token gone once the owner has released
// it, that is once the owner was destroyed. Copies may be tested on any thread.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

namespace hx {

class AliveCheck {
public:
    // The owner's token.
    AliveCheck();
    // A weak copy: it never keeps the owner's flag alive.
    AliveCheck(const AliveCheck& other);
    AliveCheck& operator=(const AliveCheck&) = delete;

    // True while the owner's token lives and has not been released.
    bool isAlive() const { return !mWeak.expired(); }
    // Ends the life sign before the owner's destruction; every copy is gone from now on.
    void release() { mOwned.reset(); }

private:
    boost::shared_ptr<bool> mOwned;
    boost::weak_ptr<bool> mWeak;
};

} // namespace hx
