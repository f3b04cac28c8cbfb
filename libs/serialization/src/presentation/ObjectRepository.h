#pragma once
// The table of the local remotable objects of one RPC server, keyed by ZOZ path. It always
// holds the entry "NULL" without object, so that a reference to "NULL" resolves like any
// path. It owns no object: registering takes no reference, and lookups hand objects out only
// through a pin taken while the table is locked. An object whose destruction has begun stays
// listed until its destruction removes it: nobody else can pin it, but its path is not free
// yet, so registering or creating under that path retries, 1 ms apart, up to 100 times.
//
// Threads: any thread; lookups, listings and the dump take the read lock, changes the write
// lock (re-entrant). find, equal_range and insert take no lock: callers hold it.
// Lifetime: owned by its RPC server, released after every object was removed.

#include "ErrorID.h"
#include "presentation/CppTypeInfo.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sl {

class IExternizable;

class ObjectRepository : public std::map<std::string, IExternizable*>, public virtual hx::threading::ReaderWriterLockable {
public:
    // Tries against a path whose object is being destroyed elsewhere.
    static constexpr int cMaxTries = 100;
    // The type name of a path without entry or without object.
    static const std::string cUnknownObjectType;

    ObjectRepository();
    ObjectRepository(const ObjectRepository&) = delete;
    ObjectRepository& operator=(const ObjectRepository&) = delete;
    ~ObjectRepository() override;

    // Enters the object under its path; false for null, a path held by a live object, and
    // after cMaxTries against a path whose object is being destroyed.
    bool assignObject(IExternizable* object);
    // The live object at the path, or a new one of `type` entered there, pinned in `pin`.
    // Errors: sl_UnknownType without a type, sl_PureVirtualType when the type makes no
    // remotable object, sl_ObjectIsFinishing when the path stayed held by an object being
    // destroyed. A new object always gets the automatic life cycle.
    IExternizable* createIExternizableInstance(hx::smart_ptr::HoldAlive& pin, const std::string& path,
                                               const TypeInfo* type, BehaviourTraitsConstants behaviour,
                                               bool autoLifeCycle, const LifeCycleCfg& lifeCycle, hx::ErrorID& error);
    // Takes the live object at the path out, pinned; null (nothing changes) for an unknown
    // path or an object another thread destroys. "NULL" is erased and answers null.
    IExternizable* removeObject(hx::smart_ptr::HoldAlive& pin, const std::string& path);
    // Moves the entry of `from` to `to`; false when `from` has no entry or `to` has one.
    bool renameObject(const std::string& from, const std::string& to, const IExternizable* object);

    IExternizable* getIExternizableInstance(hx::smart_ptr::HoldAlive& pin, const std::string& path) const;
    // The stored pointer without a pin: the caller keeps the object alive by other means.
    IExternizable* getIExternizableInstance_wo_IntegrityCheck(const std::string& path) const;
    bool hasObject(const std::string& path) const;
    const std::string& getXmlTypeOfObject(const std::string& path) const;
    // Pins the n-th object (from 0, in path order) of exactly that XML type; the pin stays as
    // it was when there are fewer.
    void getInstanceOfType(hx::smart_ptr::HoldAlive& pin, const std::string& xmlType, int n) const;
    // One pin per object of exactly that XML type, in path order (empty for one that cannot
    // be pinned).
    void getInstanceOfType(std::vector<hx::smart_ptr::HoldAlive>& pins, const std::string& xmlType) const;
    // Every path, "NULL" included.
    void getObjects(std::set<std::string>& paths) const;
    // The paths of the objects of that XML type or of a type derived from it.
    void getObjects(std::set<std::string>& paths, const std::string& xmlType) const;
    // Same size, and the objects equal position by position (paths are not compared).
    virtual bool equals(const ObjectRepository& other) const;
    bool check_integrity() const { return true; }
};

// "ObjectRepository @0x… with n objects:", a header line, then one dump per object without a
// root object (its children follow inside it).
std::ostream& operator<<(std::ostream& os, const ObjectRepository& repository);

} // namespace sl
