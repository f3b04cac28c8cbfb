#pragma once
// When the execution agent of an attached process ends. Records and the agent's command line
// carry the name ("IfCmdFinishes"); a value outside the table prints
// "unknown PsFinishMode id (<n>)", and a word that names no value sets the stream's fail bit.

#include "EnumNames.h"

#include <cstdint>
#include <iosfwd>

namespace service {

enum PsFinishMode : uint32_t {
    // Once a request to end the program has come through the agent's control endpoint and the
    // program has then ended.
    ByRequest = 0,
    // With the process that had the program started; the agent ends the program then.
    IfParentFinishes = 1,
    // When the program ends.
    IfCmdFinishes = 2,
    // Once both the starting process and the program have ended.
    IfParentAndCmdFinishes = 3,
};

const hx::EnumNames& enumNames(PsFinishMode);
HX_ENUM_STREAM_OPERATORS(PsFinishMode)

} // namespace service
