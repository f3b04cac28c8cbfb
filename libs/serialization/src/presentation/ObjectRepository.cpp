#include "presentation/ObjectRepository.h"

#include "delegate/CallBack.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "presentation/IExternizable.h"
#include "threading/Threads.h"

#include <ostream>

namespace sl {

namespace {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;

const std::string& xmlTypeOf(const IExternizable* object)
{
    return object->getTypeInfo()->GetXmlName();
}

// Pins the object; the object when the pin took, else null with an empty pin.
IExternizable* pinned(hx::smart_ptr::HoldAlive& pin, IExternizable* object)
{
    pin.set(object);
    if (pin.get())
        return object;
    pin.clear();
    return nullptr;
}

} // namespace

const std::string ObjectRepository::cUnknownObjectType = "unknown object";

ObjectRepository::ObjectRepository()
{
    WriteHold hold(*this);
    insert({cNullObjectName, nullptr});
}

ObjectRepository::~ObjectRepository()
{
    // A writer still inside the table finishes first.
    ReadHold barrier(*this);
}

bool ObjectRepository::assignObject(IExternizable* object)
{
    if (!object)
        return false;
    const std::string path = object->getZozPath();
    for (int tries = 0;; ++tries) {
        hx::smart_ptr::HoldAlive live;
        if (getIExternizableInstance(live, path) || tries == cMaxTries)
            return false;
        {
            WriteHold hold(*this);
            if (insert({path, object}).second)
                return true;
        }
        // The entry holds no object or one that is being destroyed: its destruction frees it.
        hx::threading::Sleep(1);
    }
}

IExternizable* ObjectRepository::createIExternizableInstance(hx::smart_ptr::HoldAlive& pin, const std::string& path,
                                                            const TypeInfo* type, BehaviourTraitsConstants behaviour,
                                                            bool, const LifeCycleCfg& lifeCycle, hx::ErrorID& error)
{
    error = hx::NoError;
    for (int round = 0; round < cMaxTries; ++round) {
        if (IExternizable* live = getIExternizableInstance(pin, path))
            return live;
        {
            WriteHold hold(*this);
            if (find(path) == end()) {
                IExternizable* made = nullptr;
                if (!type) {
                    error = hx::sl_UnknownType;
                } else {
                    ISerializable* created = type->Create(path, behaviour, true, lifeCycle);
                    made = dynamic_cast<IExternizable*>(created);
                    if (made)
                        insert({path, made});
                    else {
                        delete created;
                        error = hx::sl_PureVirtualType;
                    }
                }
                pin.set(made);
                return made;
            }
        }
        // Never asleep under the write lock: the destroying thread must get in to remove its entry.
        hx::threading::Sleep(1);
    }
    // A subscriber's path comes from the peer: escaped, it starts no record of its own.
    hx::FullLog(hx::LogError).site("libs/serialization/src/presentation/ObjectRepository", 245)
        << "problem inserting obj '" << hx::printableText(path) << "' of type " << (type ? type->GetXmlName() : std::string());
    error = hx::sl_ObjectIsFinishing;
    return nullptr;
}

IExternizable* ObjectRepository::removeObject(hx::smart_ptr::HoldAlive& pin, const std::string& path)
{
    WriteHold hold(*this);
    auto it = find(path);
    if (it == end())
        return nullptr;
    if (it->second && pinned(pin, it->second)) {
        IExternizable* removed = it->second;
        erase(it);
        return removed;
    }
    if (path == cNullObjectName)
        erase(it);
    return nullptr;
}

bool ObjectRepository::renameObject(const std::string& from, const std::string& to, const IExternizable*)
{
    WriteHold hold(*this);
    auto old = find(from);
    // Renaming a path without entry would enter a path without object that blocks it.
    if (old == end())
        return false;
    if (!insert({to, old->second}).second)
        return false;
    erase(old);
    return true;
}

IExternizable* ObjectRepository::getIExternizableInstance(hx::smart_ptr::HoldAlive& pin, const std::string& path) const
{
    ReadHold hold(*this);
    auto it = find(path);
    if (it == end() || !it->second)
        return nullptr;
    return pinned(pin, it->second);
}

IExternizable* ObjectRepository::getIExternizableInstance_wo_IntegrityCheck(const std::string& path) const
{
    ReadHold hold(*this);
    auto it = find(path);
    return it == end() ? nullptr : it->second;
}

bool ObjectRepository::hasObject(const std::string& path) const
{
    ReadHold hold(*this);
    return find(path) != end();
}

const std::string& ObjectRepository::getXmlTypeOfObject(const std::string& path) const
{
    ReadHold hold(*this);
    auto it = find(path);
    return it == end() || !it->second ? cUnknownObjectType : xmlTypeOf(it->second);
}

void ObjectRepository::getInstanceOfType(hx::smart_ptr::HoldAlive& pin, const std::string& xmlType, int n) const
{
    ReadHold hold(*this);
    int number = 0;
    for (const auto& [path, object] : *this) {
        if (!object || xmlTypeOf(object) != xmlType)
            continue;
        if (number++ == n) {
            pinned(pin, object);
            return;
        }
    }
}

void ObjectRepository::getInstanceOfType(std::vector<hx::smart_ptr::HoldAlive>& pins, const std::string& xmlType) const
{
    ReadHold hold(*this);
    pins.clear();
    for (const auto& [path, object] : *this) {
        if (!object || xmlTypeOf(object) != xmlType)
            continue;
        pins.emplace_back();
        pinned(pins.back(), object);
    }
}

void ObjectRepository::getObjects(std::set<std::string>& paths) const
{
    ReadHold hold(*this);
    paths.clear();
    for (const auto& entry : *this)
        paths.insert(entry.first);
}

void ObjectRepository::getObjects(std::set<std::string>& paths, const std::string& xmlType) const
{
    ReadHold hold(*this);
    paths.clear();
    for (const auto& [path, object] : *this)
        if (object && object->getTypeInfo()->hasBaseClass(xmlType))
            paths.insert(path);
}

bool ObjectRepository::equals(const ObjectRepository& other) const
{
    ReadHold mine(*this);
    ReadHold theirs(other);
    if (size() != other.size())
        return false;
    for (auto a = begin(), b = other.begin(); a != end(); ++a, ++b) {
        if (!a->second)
            continue;
        if (!b->second || !a->second->equals(*b->second))
            return false;
    }
    return true;
}

std::ostream& operator<<(std::ostream& os, const ObjectRepository& repository)
{
    ReadHold hold(repository);
    os << hx::tab << "ObjectRepository @0x" << static_cast<const void*>(&repository) << " with " << std::dec
       << repository.size() << " objects:" << std::endl;
    os << hx::tab
       << "NAME <--> TYPE , ( connected by: count (client mask), connected to: count (client mask), synchronized "
          "with: count (client mask) "
       << std::endl;
    for (const auto& [path, object] : repository) {
        if (!object)
            os << hx::tab << cNullObjectName << " <--> " << "The NullObject" << std::endl;
        else if (!object->getRootObj())
            os << *object;
    }
    return os;
}

} // namespace sl
