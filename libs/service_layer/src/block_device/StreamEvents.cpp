#include "block_device/StreamEvents.h"

#include "io/File.h"

namespace service::block_device {

int32_t StreamMode::accessMode(const std::string& mode)
{
    using File = hx::io::File;
    if (mode == "read")
        return File::ACCESS_READ;
    if (mode == "write")
        return File::ACCESS_WRITE | File::ACCESS_CREATE | File::ACCESS_TRUNCATE;
    if (mode == "update")
        return File::ACCESS_READ | File::ACCESS_WRITE | File::ACCESS_CREATE;
    if (mode == "append")
        return File::ACCESS_WRITE | File::ACCESS_CREATE;
    return File::ACCESS_NONE;
}

} // namespace service::block_device
