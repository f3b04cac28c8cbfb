#pragma once
// Reflected classes and a remote-object double shared by the reflection tests.

#include "presentation/ClassRecord.h"
#include "presentation/IProperty.h"
#include "presentation/RemoteObjectHooks.h"

#include <map>
#include <string>
#include <vector>

namespace demo {

// A value record with a base.
class Shape : public sl::IProperty {
    SL_REFLECTED_CLASS(Shape, "demo::Shape")
public:
    static void describe(sl::ClassDescription<Shape>& c)
    {
        c.base<sl::IProperty>();
        c.property("mName", &Shape::mName);
    }
    std::string mName;
};

class Circle : public Shape {
    SL_REFLECTED_CLASS(Circle, "demo::Circle")
public:
    static void describe(sl::ClassDescription<Circle>& c)
    {
        c.base<Shape>();
        c.property("mRadius", &Circle::mRadius);
    }
    int mRadius = 0;
};

// Derives from Shape but is no Circle: a peer naming it where a Circle is expected is refused.
class Square : public Shape {
    SL_REFLECTED_CLASS(Square, "demo::Square")
public:
    static void describe(sl::ClassDescription<Square>& c)
    {
        c.base<Shape>();
        c.property("mSide", &Square::mSide);
    }
    int mSide = 0;
};

// Abstract: no factory, and a pointer to it has nothing to read into without a repository.
class Tool : public sl::IProperty {
    SL_REFLECTED_CLASS(Tool, "demo::Tool")
public:
    static void describe(sl::ClassDescription<Tool>& c) { c.base<sl::IProperty>(); }
    virtual int use() const = 0;
};

class Hammer : public Tool {
    SL_REFLECTED_CLASS(Hammer, "demo::Hammer")
public:
    static void describe(sl::ClassDescription<Hammer>& c)
    {
        c.base<Tool>();
        c.property("mWeight", &Hammer::mWeight);
    }
    int use() const override { return mWeight; }
    int mWeight = 0;
};

// A client-side object of the remote-object layer: found by name, written by itself.
class Remote : public sl::ISerializable {
    SL_REFLECTED_CLASS(Remote, "demo::Remote")
public:
    static constexpr bool cReadByReference = true;
    static void describe(sl::ClassDescription<Remote>& c)
    {
        c.behaviour(sl::IS_CLIENT);
        c.property("mState", &Remote::mState);
    }
    void serialize(sl::Message& message) const override
    {
        sl::Message::WriteComplexType complex(message, "Remote");
        message.WriteSignedInt(mState);
    }
    sl::ISerializable* deserialize(sl::Message& message) override
    {
        sl::Message::ReadComplexType complex(message);
        message.ReadSignedInt(mState);
        return this;
    }
    int32_t getWorkBehaviour() const override { return sl::IS_CLIENT; }
    int mState = 0;
};

// A plain class with its own serialization.
struct Identity {
    std::string mId;
    void serialize(sl::Message& message) const { message.WriteString(mId); }
    Identity* deserialize(sl::Message& message)
    {
        message.ReadString(mId);
        return this;
    }
};

// The remote-object layer as the tests need it: named live objects and a running object for
// the calling thread. The hooks it stands in for come back afterwards, so that later tests of
// the same program find the real layer.
class FakeRemoteObjects : public sl::RemoteObjectHooks {
public:
    FakeRemoteObjects() : mReplaced(sl::GetRemoteObjectHooks()) { sl::SetRemoteObjectHooks(this); }
    ~FakeRemoteObjects() override { sl::SetRemoteObjectHooks(mReplaced); }

    const sl::ISerializable* currentObject() const override { return mRunning; }
    sl::ISerializable* findReferencedObject(hx::smart_ptr::HoldAlive& pin, const std::string& name,
                                            const sl::TypeInfo*) const override
    {
        auto it = mObjects.find(name);
        if (it == mObjects.end())
            return nullptr;
        pin.set(it->second);
        return it->second;
    }

    std::map<std::string, sl::ISerializable*> mObjects;
    const sl::ISerializable* mRunning = nullptr;

private:
    const sl::RemoteObjectHooks* mReplaced;
};

} // namespace demo
