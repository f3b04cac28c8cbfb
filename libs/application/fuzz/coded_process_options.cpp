// The coded process options of "--StartMode AsRunAs <coded>" as another process hands them
// over: the input once as the coded text itself and once scrambled the way a coder does, so
// that the message reader sees arbitrary XML. A text that is no coding of process options
// answers hx_WrongFormat with the default options; nothing may crash or hang.
#include "startup/MelkoStartModeConfig.h"
#include "tools/Scrambler.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void decode(const std::string& coded)
{
    melko::MelkoStartModeConfig config;
    const hx::ErrorID result = config.initProcessOptions(coded);
    const hx::threading::ProcessOptions& options = config.getProcessOptions();
    if (result != hx::NoError && (result != hx::hx_WrongFormat || options.mDesktop != "WinSta0\\Default" ||
                                  !options.mExecutable.empty() || options.mElevationType != 1))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    decode(text);
    std::replace(text.begin(), text.end(), '"', '\b');
    decode(hx::encrypt(text, int32_t(1)));
    return 0;
}
