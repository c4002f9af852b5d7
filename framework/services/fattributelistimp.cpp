/*
 * Offers an attribute slot through the two attribute-list interfaces and creates such lists for
 * the class factory. Calls pass to the AttributeSlot functions, which find or make the attribute,
 * and the typed getters then read from it. Binary blocks are kept as CmBuffer objects, and foreign
 * interfaces are wrapped so that they can be held as a CmObject. The list releases the slot's
 * content at its end only when it made the slot itself.
 */
#include "framework/services/fattributelistimp.h"

#include "cm/cmbuffer.h"
#include "cm/cmdelegatingunknown.h"
#include "cm/cmorderedarray.h"
#include "framework/services/fidattribute.h"

namespace Quelmarsh
{

namespace
{

FUnknown* createAttributeList()
{
    return static_cast<IAttributeList2*>(new FAttributeListImp);
}

MetaClass attributeListRecord(nullptr, &createAttributeList, &IAttributeList::iid);
MetaClass attributeList2Record(nullptr, &createAttributeList, &IAttributeList2::iid);

// The block an attribute holds: a CmBuffer object, or an interface of one.
CmBuffer* bufferOf(FStringIDAttribute* attribute)
{
    if (!attribute) return nullptr;
    // An attribute holding an object is decided here: if that object is not a CmBuffer the answer
    // is null, and the interface is not tried.
    if (CmObject* object = attribute->getObject())
        return object->isTypeOf("CmBuffer", true) ? static_cast<CmBuffer*>(object) : nullptr;
    return castToObject<CmBuffer>(attribute->getInterface());
}

} // namespace

// The list allocates the slot pointer itself, still null; the array behind it is made by the first
// setter that needs one.
FAttributeListImp::FAttributeListImp() : slot(new AttributeSlot::Slot(nullptr)), ownsSlot(true) {}

FAttributeListImp::FAttributeListImp(AttributeSlot::Slot* slot) : slot(slot), ownsSlot(false) {}

FAttributeListImp::~FAttributeListImp()
{
    // A borrowed slot keeps its array and attributes, since its owner goes on using them.
    if (!ownsSlot) return;
    AttributeSlot::release(*slot);
    delete slot;
}

tresult FAttributeListImp::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IAttributeList::iid || interfaceId == IAttributeList2::iid)
    {
        // The reference belongs to the caller, who has to release it.
        addRef();
        *object = static_cast<IAttributeList2*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

bool FAttributeListImp::setInt(const char8* name, int64 value)
{
    return AttributeSlot::setInt(*slot, name, value);
}

int64 FAttributeListImp::getInt(const char8* name)
{
    FStringIDAttribute* attribute = AttributeSlot::find(*slot, name);
    // A missing attribute and a stored 0 look the same here; the overload with an output parameter
    // tells them apart.
    return attribute ? attribute->getInt64() : 0;
}

bool FAttributeListImp::getInt(const char8* name, int64& out)
{
    FStringIDAttribute* attribute = AttributeSlot::find(*slot, name);
    // On failure the output keeps its old value, so a caller can fill in a default beforehand.
    if (!attribute) return false;
    out = attribute->getInt64();
    return true;
}

bool FAttributeListImp::setFloat(const char8* name, double value)
{
    return AttributeSlot::setFloat(*slot, name, value);
}

double FAttributeListImp::getFloat(const char8* name)
{
    FStringIDAttribute* attribute = AttributeSlot::find(*slot, name);
    return attribute ? attribute->getFloat() : 0;
}

bool FAttributeListImp::getFloat(const char8* name, double& out)
{
    FStringIDAttribute* attribute = AttributeSlot::find(*slot, name);
    if (!attribute) return false;
    out = attribute->getFloat();
    return true;
}

bool FAttributeListImp::setString16(const char8* name, const char16* text)
{
    // The text is not lent, so the attribute keeps a copy and the caller may reuse its buffer at
    // once.
    return AttributeSlot::setString16(*slot, name, text, false);
}

const char16* FAttributeListImp::getString16(const char8* name)
{
    return AttributeSlot::getString16(*slot, name);
}

bool FAttributeListImp::hasAttribute(const char8* name)
{
    return AttributeSlot::indexOf(*slot, name) >= 0;
}

bool FAttributeListImp::removeAttribute(const char8* name)
{
    return AttributeSlot::remove(*slot, name);
}

bool FAttributeListImp::isEmpty()
{
    // The slot can hold an array whose attributes were all removed, so a null test alone is not
    // enough.
    return !*slot || (*slot)->isEmpty();
}

// Copies numbers and text through the target's own setters; objects, interfaces and raw pointers
// are skipped. 8-bit text reaches the target as UTF-16, and lent 8-bit text becomes an owned copy
// in this list on the way.
void FAttributeListImp::copyTo(IAttributeList* target)
{
    if (!target || !*slot) return;
    for (int32 i = 0; i < (*slot)->getCount(); ++i)
    {
        auto* attribute = static_cast<FStringIDAttribute*>((*slot)->at(i));
        switch (attribute->kind())
        {
        case FAttributeValue::kInt:
            target->setInt(attribute->getName(), attribute->getInt64());
            break;
        case FAttributeValue::kFloat:
            target->setFloat(attribute->getName(), attribute->getFloat());
            break;
        case FAttributeValue::kText:
            target->setString16(attribute->getName(), attribute->getString16());
            break;
        default:
            break;
        }
    }
}

bool FAttributeListImp::setBinary(const char8* name, const void* data, int32 size)
{
    if (!name || !data || size <= 0) return false;
    // The attribute adopts the new buffer's first reference, so nothing is released here.
    return AttributeSlot::setObject(*slot, name, new CmBuffer(data, uint32(size)), AttributeSlot::kAdopt);
}

// Gives a pointer into the attribute's own buffer, valid while the attribute keeps that buffer.
// Both outputs stay untouched when false is returned.
bool FAttributeListImp::getBinary(const char8* name, const void** data, int32* size)
{
    if (!name || !data || !size) return false;
    CmBuffer* buffer = bufferOf(AttributeSlot::find(*slot, name));
    if (!buffer) return false;
    *data = buffer->bytes();
    *size = int32(buffer->getSize());
    return true;
}

const void* FAttributeListImp::getBinaryData(const char8* name, int32 minimumSize)
{
    CmBuffer* buffer = bufferOf(AttributeSlot::find(*slot, name));
    // A 16-byte block asked for with a minimum of 24 gives null. Comparing as 64-bit values keeps
    // large sizes from turning negative.
    if (!buffer || int64(buffer->getSize()) < int64(minimumSize)) return nullptr;
    return buffer->bytes();
}

bool FAttributeListImp::setObject(const char8* name, FUnknown* object)
{
    if (!object) return AttributeSlot::setObject(*slot, name, nullptr, AttributeSlot::kUncounted);
    // A CmObject is stored as a plain pointer without a reference, so its owner must keep it alive
    // while the attribute holds it.
    if (auto* cmObject = castToObject<CmObject>(object))
        return AttributeSlot::setObject(*slot, name, cmObject, AttributeSlot::kUncounted);
    // The wrapper has to take hold of the object before the caller's reference is released, or
    // that release could destroy it.
    auto* wrapper = new CmDelegatingUnknown(object);
    object->release(); // the caller's reference now lives in the wrapper
    return AttributeSlot::setObject(*slot, name, wrapper, AttributeSlot::kAdopt);
}

CmObject* FAttributeListImp::getObject(const char8* name)
{
    FStringIDAttribute* attribute = AttributeSlot::find(*slot, name);
    if (!attribute) return nullptr;
    // For a foreign interface stored by setObject, this is the wrapper and not the wrapped object.
    if (CmObject* object = attribute->getObject()) return object;
    return castToObject<CmObject>(attribute->getInterface());
}

} // namespace Quelmarsh
