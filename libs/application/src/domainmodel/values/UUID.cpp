#include "domainmodel/values/UUID.h"

#include "tools/RandomPatterns.h"

namespace application::dm {

UUID::UUID() : std::string(std::createUID("~~~~~~~~-~~~~-4~~~-y~~~-~~~~~~~~~~~~")) {}

} // namespace application::dm
