/*
 * Implements a message as a name plus a container of keyed attributes, reachable as a Cm object or
 * through the message interfaces. The setters and getters pass the container to the AttributeSlot
 * functions, which find or change the attribute of a key. The container pointer may be null, which
 * copying and storing treat as a message without values. Copying and storing each walk the
 * container with a filter of their own, so a transient value can reach a copy but not a stream.
 */
#include "framework/services/fmessage.h"

#include "cm/cmorderedarray.h"
#include "cm/cmstringstream.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

#include <cstring>
#include <string>

namespace Quelmarsh
{

namespace
{

FUnknown* createMessageInterface()
{
    // The cast picks the IMessage2 view, the same one queryInterface answers for both message ids.
    return static_cast<IMessage2*>(new FMessage);
}

// What a stored message leaves out.
constexpr uint16 kNotStored = FAttributeValue::kTransient | FAttributeValue::kPointer;

bool isStored(const FStringIDAttribute* attribute)
{
    // Either flag is enough to leave a value out, so a raw pointer stays out of the stream even if
    // its transient flag is clear.
    return (attribute->getFlags() & kNotStored) == 0;
}

} // namespace

MetaClass FMessage::metaClassRecord("FMessage", &createCmObject<FMessage>, nullptr,
                                    &CmObject::metaClassRecord);
MetaClass FMessage::messageInterfaceRecord(nullptr, &createMessageInterface, &IMessage::iid);
MetaClass FMessage::message2InterfaceRecord(nullptr, &createMessageInterface, &IMessage2::iid);

FMessage::FMessage(const char8* name) : messageName(name) {}

// The bases are default-constructed, so only the name and the values come from the source. The
// container is made when the first value passes the filter; a source whose values are all marked
// kNotCloned gives a copy with a null container.
FMessage::FMessage(const FMessage& other)
    : CmObject(), IMessage2(), IObjectMessage(),
      messageName(static_cast<const ConstString&>(other.messageName))
{
    if (!other.attributes) return;
    for (int32 i = 0; i < other.attributes->getCount(); ++i)
    {
        auto* attribute = static_cast<FStringIDAttribute*>(other.attributes->at(i));
        if (attribute->getFlags() & FAttributeValue::kNotCloned) continue;
        if (!attributes)
        {
            attributes = new CmOrderedArray(0, -1);
            attributes->setOwnership(CmContainer::kOwned);
        }
        // The owning container takes over the clone's first reference, so nothing is released
        // here.
        attributes->add(attribute->clone());
    }
}

FMessage::~FMessage()
{
    AttributeSlot::release(attributes);
}

tresult FMessage::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IMessage::iid || interfaceId == IMessage2::iid)
    {
        addRef();
        *object = static_cast<IMessage2*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

bool FMessage::isMessage(const char8* other)
{
    return other && std::strcmp(messageName.text8(), other) == 0;
}

tresult FMessage::setInt(const char8* key, int64 value)
{
    AttributeSlot::setInt(attributes, key, value);
    return kResultOk;
}

tresult FMessage::getInt(const char8* key, int64& value)
{
    FStringIDAttribute* attribute = AttributeSlot::find(attributes, key);
    // An absent key still writes the output: value becomes 0 and the result is kResultFalse.
    value = attribute ? attribute->getInt64() : 0;
    return attribute ? kResultOk : kResultFalse;
}

int64 FMessage::getInt(const char8* key)
{
    // Drops the result code, so a stored 0 and an absent key look alike; callers that must tell
    // them apart need the two-argument form or hasAttribute.
    int64 value = 0;
    getInt(key, value);
    return value;
}

tresult FMessage::setFloat(const char8* key, double value)
{
    AttributeSlot::setFloat(attributes, key, value);
    return kResultOk;
}

tresult FMessage::getFloat(const char8* key, double& value)
{
    FStringIDAttribute* attribute = AttributeSlot::find(attributes, key);
    value = attribute ? attribute->getFloat() : 0;
    return attribute ? kResultOk : kResultFalse;
}

double FMessage::getFloat(const char8* key)
{
    double value = 0;
    getFloat(key, value);
    return value;
}

tresult FMessage::setString8(const char8* key, const char8* text)
{
    AttributeSlot::setString8(attributes, key, text, false);
    return kResultOk;
}

const char8* FMessage::getString8(const char8* key)
{
    FStringIDAttribute* attribute = AttributeSlot::find(attributes, key);
    return attribute ? attribute->getString8() : nullptr;
}

tresult FMessage::setString16(const char8* key, const char16* text)
{
    AttributeSlot::setString16(attributes, key, text, false);
    return kResultOk;
}

const char16* FMessage::getString16(const char8* key)
{
    return AttributeSlot::getString16(attributes, key);
}

tresult FMessage::setObject(const char8* key, CmObject* object, int32 kind)
{
    AttributeSlot::setObject(attributes, key, object, kind);
    return kResultOk;
}

CmObject* FMessage::getObject(const char8* key)
{
    FStringIDAttribute* attribute = AttributeSlot::find(attributes, key);
    if (!attribute) return nullptr;
    // A value set as an object is returned directly. Only when there is none is the interface
    // tried, which gives null if no Cm object stands behind it.
    if (CmObject* object = attribute->getObject()) return object;
    return castToObject<CmObject>(attribute->getInterface());
}

tresult FMessage::setInterface(const char8* key, FUnknown* unknown)
{
    AttributeSlot::setInterface(attributes, key, unknown, AttributeSlot::kRetain);
    return kResultOk;
}

FUnknown* FMessage::getInterface(const char8* key)
{
    FStringIDAttribute* attribute = AttributeSlot::find(attributes, key);
    if (!attribute) return nullptr;
    if (CmObject* object = attribute->getObject()) return static_cast<FObject*>(object);
    return attribute->getInterface();
}

bool FMessage::hasAttribute(const char8* key) const
{
    return AttributeSlot::find(attributes, key) != nullptr;
}

bool FMessage::removeAttribute(const char8* key)
{
    return AttributeSlot::remove(attributes, key);
}

void FMessage::setPointer(const char8* key, void* pointer)
{
    AttributeSlot::setPointer(attributes, key, pointer);
}

void* FMessage::getPointer(const char8* key) const
{
    FStringIDAttribute* attribute = AttributeSlot::find(attributes, key);
    return attribute ? attribute->getPointer() : nullptr;
}

bool FMessage::store(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    if (!stream || !writeCString(*stream, messageName.text8())) return false;
    // The count precedes the values in the stream, so the storable ones are counted in a pass of
    // their own. Both passes must use isStored: with three values, one of them a raw pointer, the
    // stream gets the count 2 and two records.
    int32 count = 0;
    for (int32 i = 0; attributes && i < attributes->getCount(); ++i)
        if (isStored(static_cast<FStringIDAttribute*>(attributes->at(i)))) ++count;
    if (!stream->writeInt32(count)) return false;
    for (int32 i = 0; attributes && i < attributes->getCount(); ++i)
    {
        auto* attribute = static_cast<FStringIDAttribute*>(attributes->at(i));
        if (isStored(attribute) && !attribute->store(archive)) return false;
    }
    return true;
}

bool FMessage::restore(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    std::string readName;
    if (!stream || !archive->readString(readName)) return false;
    // From here on a failure leaves the message changed: the new name stays even if the count
    // cannot be read, and values read before a later failure are kept.
    messageName.assign(readName.c_str());
    int32 count = 0;
    if (!stream->readInt32(count)) return false;
    if (count <= 0) return true;

    if (!attributes)
    {
        attributes = new CmOrderedArray(0, -1);
        attributes->setOwnership(CmContainer::kOwned);
    }
    attributes->removeAll();
    for (int32 i = 0; i < count; ++i)
    {
        // The position before each value shows afterwards whether a failed read consumed anything.
        const int64 before = stream->tell();
        auto* attribute = new FStringIDAttribute;
        if (attribute->restore(archive))
        {
            attributes->add(attribute);
            continue;
        }
        // The failed attribute never reached the container, so its only reference is given back
        // here. If the third of five values fails but has consumed bytes and the status allows
        // going on, the loop continues, and the result can be true with four values.
        attribute->release();
        const int32 status = archive->getStatus();
        if (status == FArchive::kStreamFailed || status == FArchive::kBadClassSize) return false;
        // Cleared so that the failure of this value is not taken for a failure of the next one.
        archive->clearStatus();
        // A value that could not read a single byte leaves nothing more to read: the
        // stream ended before the count did.
        if (stream->tell() == before) return false;
    }
    return true;
}

} // namespace Quelmarsh
