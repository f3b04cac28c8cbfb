#pragma once
// Runs a remote method on an object as its RPC server runs a received call, through the
// method's record and with arguments already decoded. A method the record cannot run ends the
// fuzz run: it means the target names the method wrongly, not that the input was bad.

#include "presentation/MethodInfo.h"

#include <cstdlib>

namespace fuzz_support {

template <class Object, class... A> void rawCall(Object& object, const char* method, A... args)
{
    sl::ArgContainer container;
    ((container.mArgs[container.mCount++] = &args), ...);
    if (object.rawInvoke(method, container) != hx::NoError)
        std::abort();
}

} // namespace fuzz_support
