#pragma once
// The fixed DoABC tag every recording carries right after its metadata text: the compiled
// document class "dodov_uzoder_uvedovur" and its asset classes. The bytes are produced by
// make_setup_command.py beside this file (SetupCommand.cpp is its output).

#include <cstdint>

namespace flash {

extern const unsigned char mEncodeSetupCommand[];
extern const uint32_t mEncodeSetupCommandLength;

} // namespace flash
