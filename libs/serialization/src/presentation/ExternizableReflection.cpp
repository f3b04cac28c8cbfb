// The class record of the remotable object and the role names of remotable classes and their
// methods.

#include "presentation/IExternizable.h"
#include "presentation/NameParts.h"
#include "presentation/TypeRepository.h"

namespace sl {

namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at the very start, so a long text is not
    // scanned.
    return text.rfind(prefix, 0) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The size test must come first: with a suffix longer than the text the unsigned subtraction
    // would wrap.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

TypeInfo* IExternizable::getStaticTypeInfo()
{
    return ClassRecord<IExternizable>::get();
}

TypeInfo* IExternizable::GetTypeInfoLocation()
{
    // The function-local static gives the process one record with a fixed address, built on the
    // first call.
    static TypeInfo record("sl::IExternizable", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
    return &record;
}

const std::string& IExternizable::GetDeclPos()
{
    static const std::string declaration = "libs/serialization/src/presentation/IExternizableDecl";
    return declaration;
}

int IExternizable::GetDeclLine()
{
    return 276;
}

ISerializable* IExternizable::CreateClass_(const std::string& path, BehaviourTraitsConstants behaviour,
                                           bool autoLifeCycle, unsigned delayMs, unsigned retryMs)
{
    return ClassRecord<IExternizable>::create(path, behaviour, autoLifeCycle, delayMs, retryMs);
}

void IExternizable::describe(ClassDescription<IExternizable>& c)
{
    c.behaviour(IS_SYSTEM);
    c.method<&IExternizable::Copy, CopyRpcCall>("Copy", AddressLabel::RESPONSE);
    c.method<&IExternizable::SubscribeRequest>("SubscribeRequest", AddressLabel::REQUEST);
    c.method<&IExternizable::UpdateSubscribeStateRequest>("UpdateSubscribeStateRequest", AddressLabel::REQUEST);
    c.method<&IExternizable::OnSubscribeResponse>("OnSubscribeResponse", AddressLabel::RESPONSE);
    c.method<&IExternizable::UnsubscribeRequest>("UnsubscribeRequest", AddressLabel::REQUEST);
    c.method<&IExternizable::OnUnsubscribeEvent>("OnUnsubscribeEvent", AddressLabel::EVENT);
    c.property("mInstanceName", &IExternizable::mInstanceName);
}

const TypeInfo* IExternizable::initTypeInfo() const
{
    CreateTypeReadHold hold;
    return getStaticTypeInfo();
}

void IExternizable::onFinishReflectionSetup(TypeInfo* record)
{
    ISerializable::onFinishReflectionSetup(record);
    // A class without the behaviour trait keeps its XML name as it is; the stripping below is for
    // remotable roles only.
    if (record->GetCustomTrait(C_BEHAVIOUR_TRAIT) == TypeInfo::cNoCustomTrait)
        return;
    std::string name = record->GetXmlName();
    std::string base, appendix;
    // Each pass cuts one role ending off and tries the rest again, so a name with two stacked
    // endings loses both. IS_UNKNOWN, no ending found, ends the loop.
    while (splitObjectType(base, appendix, name) != IS_UNKNOWN)
        name = base;
    record->SetXmlName(name.c_str());
}

BehaviourTraitsConstants IExternizable::splitObjectType(std::string& base, std::string& appendix,
                                                        const std::string& type)
{
    // The sl:: qualifier is needed: without it the name would find this member first and the call
    // would recurse.
    return static_cast<BehaviourTraitsConstants>(sl::splitObjectType(base, appendix, type));
}

// Tells a method's role from its name. An event or response needs both a known prefix and the
// matching ending, a request only the ending. A name that fits none is a BROADCAST and leaves all
// three parts empty.
int IExternizable::splitFooType(std::string& prefix, std::string& name, std::string& appendix, const std::string& method)
{
    size_t prefixLength = 0;
    for (const char* eventPrefix : {cEventPrefix, cAlternativeEventPrefix}) {
        if (startsWith(method, eventPrefix)) {
            prefix = eventPrefix;
            prefixLength = prefix.size();
            break;
        }
    }
    const auto split = [&](const char* suffix, int role) {
        appendix = suffix;
        // The name is what lies between prefix and ending: a prefix of 2 and an ending of 8
        // characters leave 10 characters, from index 2, of a 20-character method.
        name = method.substr(prefixLength, method.size() - prefixLength - appendix.size());
        return role;
    };
    if (prefixLength && endsWith(method, cEventAppendix))
        return split(cEventAppendix, AddressLabel::EVENT);
    if (endsWith(method, cRequestAppendix))
        return split(cRequestAppendix, AddressLabel::REQUEST);
    if (prefixLength && endsWith(method, cResponseAppendix))
        return split(cResponseAppendix, AddressLabel::RESPONSE);
    prefix.clear();
    name.clear();
    appendix.clear();
    return AddressLabel::BROADCAST;
}

} // namespace sl
