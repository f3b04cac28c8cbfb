// Configured computer names and secrets as they are stored: the input gives, line by line, the
// kept identity text, the kept secret and another name. The name steps of the computer factory
// take the name part of the identity, its root and the candidates of every attempt, and ask
// isRootOf of the other name. Every candidate is the root alone or the root, "#" and one to
// five digits, each is found under that root, a missing secret is made in its fixed shape, and
// every step ends.
#include "domainmodel/values/ComputerIdentity.h"
#include "service/private/ComputerNameRules.h"
#include "service/private/ComputerRecordAllocation.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using application::service::ComputerNameRules;

std::string line(const std::string& text, size_t* at)
{
    const size_t end = std::min(text.find('\n', *at), text.size());
    std::string part = text.substr(*at, end - *at);
    *at = end < text.size() ? end + 1 : end;
    return part;
}

bool isSecretShape(const std::string& secret)
{
    if (secret.size() != 11 || secret[5] != '-')
        return false;
    for (size_t at = 0; at < secret.size(); ++at)
        if (at != 5 && !((secret[at] >= '0' && secret[at] <= '8') || (secret[at] >= 'a' && secret[at] <= 'y')))
            return false;
    return true;
}

void checkCandidate(const std::string& root, const std::string& candidate, int attempt)
{
    const int digits = ComputerNameRules::suffixDigits(attempt);
    if (digits < 0 || digits > 5)
        std::abort();
    const size_t expectedSize = root.size() + (digits ? 1 + digits : 0);
    if (candidate.size() != expectedSize || !ComputerNameRules::isRootOf(root, candidate) ||
        ComputerNameRules::getRootOf(candidate) != root)
        std::abort();
    for (size_t at = root.size() + 1; at < candidate.size(); ++at)
        if (candidate[at] < '0' || candidate[at] > '8')
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using application::service::ComputerRecordAllocation;
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    const std::string kept = line(input, &at);
    const std::string secret = line(input, &at);
    const std::string other = input.substr(at);

    const std::string name = application::dm::ComputerIdentity(kept).name();
    const std::string root = ComputerNameRules::getRootOf(name);
    if (root.find('#') != std::string::npos || !ComputerNameRules::isRootOf(root, name))
        std::abort();
    hx::sonic_rand digits(static_cast<unsigned long>(size) + 1);
    for (int attempt = 0; attempt <= ComputerRecordAllocation::cMaxNameAttempts; ++attempt)
        checkCandidate(root, ComputerNameRules::suggestName(name, attempt, digits), attempt);

    if (secret.empty() && !isSecretShape(ComputerRecordAllocation::createSecret()))
        std::abort();
    if (!ComputerNameRules::isRootOf(root, root + other) || !ComputerNameRules::isRootOf(std::string(), other))
        std::abort();
    if (other.size() > root.size() && ComputerNameRules::isRootOf(other, root))
        std::abort();
    ComputerNameRules::getRootOf(other);
    return 0;
}
