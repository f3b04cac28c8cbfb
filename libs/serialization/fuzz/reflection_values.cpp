// Values of reflected objects read from peer text: the first byte picks the encoding (even:
// XML, odd: JSON), the rest is the message text. Whatever the text holds, reading fills the
// object or leaves parts of it unchanged; pointers are made only of the expected classes.
#include "Reflection.h"
#include "presentation/IProperty.h"
#include "presentation/JsonMessage.h"
#include "presentation/XmlMessage.h"

#include <cstdint>
#include <exception>
#include <string>

namespace {

// The one pointee class that can really be created here: concrete, default-constructible and
// registered, so mPart and mParts get objects to read into.
class Part : public sl::IProperty {
    SL_REFLECTED_CLASS(Part, "fuzz::Part")
public:
    static void describe(sl::ClassDescription<Part>& c)
    {
        c.base<sl::IProperty>();
        c.property("mName", &Part::mName);
        c.property("mRect", &Part::mRect);
    }
    std::string mName;
    hx::Rect mRect;
};

// Has no concrete subclass and is left out of the repository, so newPointee finds nothing to
// create for it; the reader then skips the value and assigns null.
class Abstract : public sl::IProperty {
    SL_REFLECTED_CLASS(Abstract, "fuzz::Abstract")
public:
    static void describe(sl::ClassDescription<Abstract>& c) { c.base<sl::IProperty>(); }
    virtual void touch() = 0;
};

// Holds a member for most coder kinds, so one message text can reach scalars, containers, nested
// containers and all pointer forms.
class Record : public sl::IProperty {
    SL_REFLECTED_CLASS(Record, "fuzz::Record")
public:
    static void describe(sl::ClassDescription<Record>& c)
    {
        c.base<sl::IProperty>();
        c.property("mCount", &Record::mCount);
        c.property("mWide", &Record::mWide);
        c.property("mBytes", &Record::mBytes);
        c.property("mWhen", &Record::mWhen);
        c.property("mRegion", &Record::mRegion);
        c.property("mList", &Record::mList);
        c.property("mTable", &Record::mTable);
        c.property("mMulti", &Record::mMulti);
        c.property("mSet", &Record::mSet);
        c.property("mPair", &Record::mPair);
        c.property("mPart", &Record::mPart);
        c.property("mParts", &Record::mParts);
        c.property("mAbstract", &Record::mAbstract);
        c.property("mRaw", &Record::mRaw);
    }
    // The reader releases a newly made vector into the raw pointer, which leaves this object as
    // its owner. A vector is never looked up by reference, so mRaw holds either such a vector or
    // null.
    ~Record() override { delete mRaw; }

    // Plain numbers need initial values, since a text that lacks a member leaves it as it was.
    int mCount = 0;
    unsigned long mWide = 0;
    hx::mem::MemoryAtomList mBytes;
    hx::time::DateTime mWhen;
    hx::Region mRegion;
    std::vector<std::string> mList;
    std::map<int, std::vector<int>> mTable;
    std::multimap<std::string, bool> mMulti;
    std::set<long> mSet;
    std::pair<int, std::string> mPair;
    SmartPtr<Part> mPart;
    std::vector<SmartPtr<Part>> mParts;
    SmartPtr<Abstract> mAbstract;
    std::vector<int>* mRaw = nullptr;
};

SmartPtr<sl::TypeRepository> repository()
{
    // Built on the first call and shared by all later inputs, so a run only pays for its own
    // message and record.
    static const SmartPtr<sl::TypeRepository> types = [] {
        SmartPtr<sl::TypeRepository> r(new sl::TypeRepository());
        r->SetType(Part::getStaticTypeInfo());
        r->SetType(Record::getStaticTypeInfo());
        return r;
    }();
    return types;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The selector byte is not part of the text; an input of one byte gives an empty message.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    SmartPtr<Record> record(new Record());
    if (data[0] % 2 == 0) {
        SmartPtr<sl::XmlMessage> message(new sl::XmlMessage());
        message->reset(text);
        // Must precede deserialize: without a repository, newPointee ignores the type name in the
        // text and default-constructs the pointee.
        message->AssignTypeRepository(repository());
        record->deserialize(*message);
        return 0;
    }
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage());
    message->reset(text);
    message->AssignTypeRepository(repository());
    // When a read throws halfway, the pointee being filled is still held by a unique_ptr in
    // readPointee, and the record by its SmartPtr.
    try {
        record->deserialize(*message);
    } catch (const std::exception&) {
        // the JSON encoding reports bad input by exceptions; the decoding layer catches them
    }
    return 0;
}
