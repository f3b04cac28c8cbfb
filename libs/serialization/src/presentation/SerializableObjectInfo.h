#pragma once
// One remotable object and, nested in it, the records of the objects it owns: the node of
// the introspection mirror that an RPC server's introspection service hands its subscribers.
// The three mirror events (AddInstance, RemoveInstance, RenameInstance) apply themselves and
// then go on to the record's own subscribers, so the home and every copy run the same code.
//
// Threads: the record takes no lock of its own; the introspection service calls it under its
// write lock, a peer's copy runs arriving events where its RPC server delivers them.
// Lifetime: reference counted; held by its owner record, the service's root or a peer's copy.

#include "presentation/IExternizable.h"
#include "presentation/SerializableTypeInfo.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sl {

class SerializableObjectInfo : public IExternizable {
    SL_REFLECTED_CLASS(SerializableObjectInfo, "sl::SerializableObjectInfo")
public:
    using Statistic = std::map<std::string, std::vector<uint32_t>>;

    // Positions in a counter vector of mFooStatistic.
    static const int32_t cInCalls;
    static const int32_t cInXmlSize;
    static const int32_t cInBinarySize;
    static const int32_t cOutCalls;
    static const int32_t cOutXmlSize;
    static const int32_t cOutBinarySize;

    // An empty record, the form a peer creates before it reads one.
    SerializableObjectInfo();
    // The record of the object and of everything it owns; empty for null.
    explicit SerializableObjectInfo(const IExternizable* object);
    ~SerializableObjectInfo() override;
    static void describe(ClassDescription<SerializableObjectInfo>& c);

    // A new record built without registering anything; it is named and registered when it is
    // first written into a message.
    static SmartPtr<SerializableObjectInfo> Create(const IExternizable* object);

    // Mirror events: each changes the children and then sends itself to the subscribers.
    // An existing name keeps its record; an absent name is not removed or moved.
    void AddInstance(const std::string& name, SmartPtr<SerializableObjectInfo> record);
    void RemoveInstance(const std::string& name);
    void RenameInstance(const std::string& oldName, const std::string& newName);
    // Accepted and ignored: nothing sends them.
    void UpdateFooStatistik(Statistic statistic) {}
    void UpdateXmlContent(const std::string& content) {}

    // The record of the instance anywhere below: a direct child first, then depth first in
    // ascending name order; null when none.
    SmartPtr<SerializableObjectInfo> Find(const std::string& name) const;
    // What Clear takes out of the record. Records leave their RPC server as they end, which
    // takes the server's lock: a caller under a lock that must not come before it keeps them
    // until it has left that lock.
    struct Contents {
        std::map<std::string, SmartPtr<SerializableObjectInfo>> children;
        SmartPtr<SerializablePropertyInfo> description;
    };
    Contents Clear();
    // The periodic refresh: sends nothing.
    void SendUpdate() const {}

    SmartPtr<SerializablePropertyInfo> mTypeDescr;
    std::map<std::string, SmartPtr<SerializableObjectInfo>> mChilds;
    Statistic mFooStatistic;
};

} // namespace sl
