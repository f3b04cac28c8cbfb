#pragma once
// An object of static storage that exit leaves in place: a thread that outlives main (the
// timer's, a network thread's) may still use it while exit destroys the process's statics.
// It is made when its holder is initialised, as a plain static would be, and so a reference
// bound to its value may keep the name and the form of the static it replaces. A value that
// can be made at compile time (a std::mutex, an atomic) is, as its plain static would be.

namespace hx::tools {

template <class T> union NeverDestroyed {
    constexpr NeverDestroyed() : value() {}
    ~NeverDestroyed() {}
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T value;
};

} // namespace hx::tools
