#pragma once
// Maps type words to creators; a creator makes a new, unbound domain object of its type (its
// identity still "unknown", no back-pointers). Each repository of domain objects owns one and
// reads the map directly to test whether a word is known or to reach a creator's version.
// Bound to the thread that creates it; a created object belongs to the thread that asks.

#include "domainmodel/DomainObject.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"

#include <map>
#include <string>

namespace application::service {

class DomainObjectCreator : public hx::SingleThreadPolicy {
public:
    class CreatorBase : public hx::smart_ptr::Obj {
    public:
        virtual std::string getVersion() const = 0;
        virtual std::string getType() const = 0;
        virtual SmartPtr<dm::DomainObject> create() const = 0;
    };

    // T's type word and version, read once from a sample T.
    template <class T> class Creator : public CreatorBase {
    public:
        Creator()
        {
            SmartPtr<T> sample(new T);
            mType = sample->getType();
            mVersion = sample->getVersion();
        }
        std::string getVersion() const override { return mVersion; }
        std::string getType() const override { return mType; }
        SmartPtr<dm::DomainObject> create() const override { return SmartPtr<dm::DomainObject>(new T); }

    private:
        std::string mType;
        std::string mVersion;
    };

    virtual ~DomainObjectCreator() = default;

    // Registers T under its type word, replacing a creator registered under it before.
    template <class T> void registerType() { registerType(SmartPtr<CreatorBase>(new Creator<T>)); }
    void registerType(const SmartPtr<CreatorBase>& creator) { creators[creator->getType()] = creator; }
    // A new object of the type; empty for a word without creator.
    SmartPtr<dm::DomainObject> create(const std::string& typeWord) const;

    std::map<std::string, SmartPtr<CreatorBase>> creators;
};

} // namespace application::service
