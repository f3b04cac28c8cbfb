#pragma once
// Where the monitor list takes the system's displays from and learns of their rearrangement:
// the windowing system in the product, a scripted source in tests.

#include "graphic/Geometry.h"

#include <functional>
#include <vector>

namespace service {

struct DisplayQuery {
    // The system's code; 0 when it could answer.
    int error = 0;
    // Bounds in global display coordinates, the main display first.
    std::vector<hx::CGRect> displays;
};

class DisplaySource {
public:
    virtual ~DisplaySource() = default;

    virtual DisplayQuery activeDisplays() const = 0;
    // The main display's bounds, also when the list of active displays gives none.
    virtual hx::CGRect mainDisplay() const = 0;
    // From now on `changed` is called on every notice that the arrangement may have changed,
    // on the notifying thread, until the source ends. Answers the system's code, 0 on success.
    virtual int watch(std::function<void()> changed) = 0;
};

} // namespace service
