#include "service/private/ComputerNameRules.h"

#include "tools/RandomPatterns.h"

namespace application::service {

namespace {

const int cLongestSuffix = 5;

} // namespace

std::string ComputerNameRules::getRootOf(const std::string& name)
{
    return name.substr(0, name.find('#'));
}

bool ComputerNameRules::isRootOf(const std::string& root, const std::string& name)
{
    return name.compare(0, root.size(), root) == 0;
}

int ComputerNameRules::suffixDigits(int attempt)
{
    if (attempt <= 0)
        return 0;
    return attempt + 1 < 10 ? (attempt + 1) / 2 : cLongestSuffix;
}

std::string ComputerNameRules::suggestName(const std::string& name, int attempt, hx::sonic_rand& digits)
{
    const std::string root = getRootOf(name);
    const int length = suffixDigits(attempt);
    if (length == 0)
        return root;
    return root + "#" + std::createUniqueNumber(std::string(length, '~'), digits);
}

} // namespace application::service
