#include "tools/Identifiers.h"

#include <algorithm>

namespace tools {

bool extractRawCompanyID(std::string* entry)
{
    if (!entry)
        return false;
    entry->erase(std::remove(entry->begin(), entry->end(), ' '), entry->end());
    if (entry->empty())
        return false;
    if ((*entry)[0] == 'F' || (*entry)[0] == 'f') {
        entry->erase(0, 1);
        return true;
    }
    return (entry->size() == 9 || entry->size() == 10) && (*entry)[0] >= '0' && (*entry)[0] <= '9';
}

} // namespace tools
