// Fuzzes the option parser: the first byte picks an argument vector (the rest cut at line feeds)
// or an argument line as read through "cstdin". Invariants: nothing escapes the parser, and an
// accepted configuration passed every check.
#include "tunnel/Configuration.h"
#include "tunnel/Log.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (tx::setMinLogLevel(tx::Error + 1), true);
    (void)quiet;
    if (size == 0)
        return 0;

    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    tx::Configuration configuration;
    tx::ConfigurationParser parser(&configuration);
    bool failed = false;
    if (data[0] % 2 == 0) {
        std::vector<std::string> args;
        std::string::size_type start = 0;
        while (start <= rest.size()) {
            const auto end = std::min(rest.find('\n', start), rest.size());
            args.push_back(rest.substr(start, end - start));
            start = end + 1;
        }
        failed = parser.parse(args);
    } else {
        failed = parser.parseLine(rest);
    }
    if (failed || configuration.help || configuration.cstdin)
        return 0;
    check(configuration.minPoll >= 1 && configuration.maxPoll >= configuration.minPoll);
    check(configuration.fastSend >= 0 && configuration.httpTimeout >= 1);
    check(configuration.gateway.compare(0, 4, "http") == 0);
    check(configuration.backend == tx::Configuration::Tcp || configuration.backend == tx::Configuration::QuvPost);
    return 0;
}
