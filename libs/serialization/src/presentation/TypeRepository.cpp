/*
 * Registers class records under name and role bit, finds them again and creates objects from them.
 * SetType fills two tables, one for classes and one for static methods by address, and RemoveType
 * takes entries out of both. Creation strips the role suffix from the type name, looks the rest up
 * with the caller's behaviour and calls the record's factory. ContextAwareCreate builds on that
 * with the behaviour of the object whose method is running.
 */
#include "presentation/TypeRepository.h"

#include "presentation/ISerializable.h"
#include "presentation/NameParts.h"
#include "presentation/RemoteObjectHooks.h"
#include "presentation/SerializationContext.h"

namespace sl {

namespace {

constexpr uint32_t cLargestBitKey = 64;
// Keys of one name run from 0 to 64, so this bound takes in all of them.
constexpr int32_t cLargestRegisteredBehaviour = 65;

// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix.
bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

int32_t splitObjectType(std::string& base, std::string& suffix, const std::string& name)
{
    static const std::pair<const char*, int32_t> cRoleSuffixes[] = {
        {cInterfaceAppendix, IS_INTERFACE}, {cServerAppendix, IS_SERVER}, {cProxyAppendix, IS_PROXY},
        {cClientAppendix, IS_CLIENT},       {cMessageAppendix, cDataBehaviour}};
    // The first match decides. "WindowServer" gives base "Window", suffix "Server" and 8; a name
    // that is nothing but a suffix gives an empty base.
    for (const auto& [roleSuffix, bit] : cRoleSuffixes) {
        if (endsWith(name, roleSuffix)) {
            suffix = roleSuffix;
            base = name.substr(0, name.size() - suffix.size());
            return bit;
        }
    }
    base = name;
    suffix.clear();
    return 1;
}

namespace {

// Whether the repository holds a class for the name and behaviour that is not `expected` and
// does not derive from it.
bool namesOtherClass(TypeRepository& repository, const std::string& typeName, BehaviourTraitsConstants behaviour,
                     const TypeInfo* expected)
{
    std::string baseName, suffix;
    splitObjectType(baseName, suffix, typeName);
    const TypeInfo* record = repository.GetType(baseName, behaviour);
    return record && !record->isSameOrDerivedFrom(expected);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Registration

void TypeRepository::SetType(const std::string& name, const TypeInfo* record, BehaviourTraitsConstants mask)
{
    if (!record || !record->GetFactory())
        return;
    hx::threading::LockableGuard guard(this);
    // A trait of 12 under a mask of all bits gives the keys (name, 0), (name, 4) and (name, 8);
    // with mask 8 only (name, 0) and (name, 8) remain. A result above 64 leaves just (name, 0),
    // which the look-up by behaviour never consults.
    const uint32_t effective =
        static_cast<uint32_t>(mask) & static_cast<uint32_t>(record->GetCustomTrait(ISerializable::C_BEHAVIOUR_TRAIT));
    mTypes[{name, 0}] = record;
    if (effective <= cLargestBitKey)
        for (uint32_t bit = 1; bit != 0 && bit <= effective; bit <<= 1)
            if (effective & bit)
                mTypes[{name, static_cast<int32_t>(bit)}] = record;
    InsertStaticMethods(record);
}

void TypeRepository::SetType(const std::vector<const TypeInfo*>& records, BehaviourTraitsConstants mask)
{
    // The lock is recursive, so the single registrations can take it again; holding it here lets
    // other threads see the whole batch or nothing of it.
    hx::threading::LockableGuard guard(this);
    for (const TypeInfo* record : records)
        SetType(record->GetXmlName(), record, mask);
}

void TypeRepository::InsertStaticMethods(const TypeInfo* record)
{
    hx::threading::LockableGuard guard(this);
    // Bases go first, and emplace keeps an entry that is already there: a method address listed by
    // both base and derived class stays under the base's XML name.
    if (const TypeInfo* base = record->GetBaseClass())
        InsertStaticMethods(base);
    for (const MethodInfo* method : record->GetMethods())
        if (method->GetSignature() && method->GetSignature()->IsStatic())
            mStaticMethods.emplace(method->GetAddress(), StaticMethod(record->GetXmlName(), method));
}

void TypeRepository::RemoveStaticMethods(const TypeInfo* record)
{
    hx::threading::LockableGuard guard(this);
    for (const MethodInfo* method : record->GetMethods()) {
        auto it = mStaticMethods.find(method->GetAddress());
        // The address may have been registered first through another record's method; that entry
        // is not this record's to remove.
        if (it != mStaticMethods.end() && it->second.second == method)
            mStaticMethods.erase(it);
    }
}

void TypeRepository::RemoveType(const TypeInfo* record)
{
    hx::threading::LockableGuard guard(this);
    // Keys sort by name and then by bit, so all entries of one name lie next to each other and the
    // walk can stop at the first foreign key. Entries that hold another record under the same name
    // are stepped over.
    auto it = mTypes.lower_bound({record->GetXmlName(), 0});
    while (it != mTypes.end() && it->first.first == record->GetXmlName()
           && it->first.second <= cLargestRegisteredBehaviour)
        it = it->second == record ? mTypes.erase(it) : std::next(it);
    RemoveStaticMethods(record);
}

// ---------------------------------------------------------------------------------------
// Look-ups

const TypeInfo* TypeRepository::GetType(const std::string& name, BehaviourTraitsConstants behaviour)
{
    hx::threading::LockableGuard guard(this);
    const uint32_t bits = static_cast<uint32_t>(behaviour);
    const TypeInfo* found = nullptr;
    // The shift drops the top bit and yields 0 after 32 rounds, which ends the loop. For behaviour
    // 12, both (name, 4) and (name, 8) must exist and hold the same record.
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
        if (!(bits & bit))
            continue;
        auto it = mTypes.find({name, static_cast<int32_t>(bit)});
        if (it == mTypes.end() || (found && found != it->second))
            return nullptr;
        found = it->second;
    }
    return found;
}

const TypeInfo* TypeRepository::GetType(const std::string& name)
{
    hx::threading::LockableGuard guard(this);
    auto it = mTypes.lower_bound({name, 0});
    // A record registered under a name other than its own XML name is not found this way, although
    // HasType answers true for that name.
    if (it == mTypes.end() || it->first.first != name || it->second->GetXmlName() != name)
        return nullptr;
    return it->second;
}

bool TypeRepository::HasType(const std::string& name)
{
    hx::threading::LockableGuard guard(this);
    auto it = mTypes.lower_bound({name, 0});
    return it != mTypes.end() && it->first.first == name && it->first.second <= cLargestRegisteredBehaviour;
}

// The answer refers into the map or to the static empty pair. Later insertions do not disturb it,
// but removing the method's entry ends its life, and the lock is already released on return.
const TypeRepository::StaticMethod& TypeRepository::GetMethodNameHelper(const unsigned char* address, int length)
{
    static const StaticMethod none;
    hx::threading::LockableGuard guard(this);
    auto it = mStaticMethods.find(MethodAddress(address, length));
    return it == mStaticMethods.end() ? none : it->second;
}

// ---------------------------------------------------------------------------------------
// Creation

ISerializable* TypeRepository::Create(const std::string& typeName, BehaviourTraitsConstants behaviour,
                                      const std::string& instanceName, bool flag, const LifeCycleCfg& config,
                                      const TypeInfo* expected)
{
    hx::threading::LockableGuard guard(this);
    std::string baseName, suffix;
    // The suffix only leaves the name; it does not choose the role. "WindowServer" asked for with
    // behaviour 32 looks up "Window" under 32.
    splitObjectType(baseName, suffix, typeName);
    const TypeInfo* record = GetType(baseName, behaviour);
    if (!record || (expected && !record->isSameOrDerivedFrom(expected)))
        return nullptr;
    return record->Create(instanceName, behaviour, flag, config);
}

// Only the message decoder asks with an expected type. A name that stands for a class of
// another type creates nothing; inside a call the running method is told (sl_WrongType) and
// so is the decoder, which then keeps no value, as for a reference of the wrong type.
ISerializable* TypeRepository::ContextAwareCreate(const std::string& typeName, const TypeInfo* expected,
                                                  bool* namesOtherClassOut)
{
    hx::threading::LockableGuard guard(this);
    const ISerializable* running = currentObject();
    const auto behaviour = static_cast<BehaviourTraitsConstants>(running ? running->getWorkBehaviour() : cDataBehaviour);
    const auto data = static_cast<BehaviourTraitsConstants>(cDataBehaviour);
    ISerializable* created = Create(typeName, behaviour, std::string(), false, LifeCycleCfg(), expected);
    // A method of an object with behaviour 8 can still receive plain data: the name is tried under
    // 8 first and then under 64.
    if (!created)
        created = Create(typeName, data, std::string(), false, LifeCycleCfg(), expected);
    // An unregistered name is no conflict: namesOtherClass is false for it, so the result of the
    // running method stays as it was and the caller just gets null.
    if (!created && expected && (namesOtherClass(*this, typeName, behaviour, expected) ||
                                 namesOtherClass(*this, typeName, data, expected))) {
        SerializationContext::GetCurrentMethod().second.mResult = hx::sl_WrongType;
        // Plain decoding outside a call keeps reading into the default object.
        if (namesOtherClassOut && running)
            *namesOtherClassOut = true;
    }
    return created;
}

} // namespace sl
