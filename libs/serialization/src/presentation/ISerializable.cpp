#include "presentation/ISerializable.h"

namespace sl {

ISerializable::~ISerializable()
{
    addLifeCycleMark(cDestroyedMark);
}

} // namespace sl
