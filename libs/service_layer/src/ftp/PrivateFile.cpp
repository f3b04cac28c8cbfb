#include "ftp/PrivateFile.h"

#include "io/unix/ReplaceFile.h"

namespace service {

bool writeContentToFile(const std::string& path, const std::string& text)
{
    return hx::io::replaceWithText(path, text, 0600);
}

} // namespace service
