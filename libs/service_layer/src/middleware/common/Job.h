#pragma once
// The type names of the copy jobs, by which a job tells what it transfers. The jobs themselves
// come with the file-transfer services.

#include <string>

namespace service {

struct Job {
    static const std::string cFileTransfer;
    static const std::string cDirectoryTransfer;
    static const std::string cClipboardTransfer;
};

} // namespace service
