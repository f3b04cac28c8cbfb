#pragma once
// Puts right what transfers into a folder of this computer left there when their sending end was
// cut off: a file moved aside for a received one goes back to its name when no file took that
// name, an aside whose name holds a file again is removed, and so is a received file that never
// became whole. An aside whose hidden name had to be cut goes back under the cut name, where no
// file is. Only the regular files of the transfers' own hidden names are touched, and only
// while no transfer writes into the folder: a running one's files look the same.

#include <string>

namespace service::ftp {

void tidyTransferLeftovers(const std::string& folder);

} // namespace service::ftp
