#pragma once
// A route detection as a replaceable object: the connection settings manager makes one per
// detection job from the creator stack and runs it on its worker thread; pushing a creator
// replaces the detection for every later create.

#include "smart_ptr/SmartPtr.h"
#include "transport/CreatorStack.h"
#include "transport/detection/Route.h"

namespace sl {

class DetectionInterface : public hx::smart_ptr::Obj {
public:
    using Creator = CreatorStack<DetectionInterface>::Creator;
    using Registry = CreatorStack<DetectionInterface>;

    static Registry gCurrentCreateMethods;

    // Empty, with a log line, while no creator is registered.
    static SmartPtr<DetectionInterface> createDetection();
    static void pushCreateDetectionMethod(Creator creator);
    static void popCreateDetectionMethod();

    // The maker's download page that answers detection requests. Kept as a name only: no
    // request is ever sent to it.
    static const char* const cDownloadPageDetect;

    // The one route found for the request route (server URL, allowed modes, proxy); blocks
    // while it probes.
    virtual Route detect(const Route& route) = 0;
    virtual void cancel() = 0;
    virtual void checkRoute(Route& route) = 0;
};

} // namespace sl
