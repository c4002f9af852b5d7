/*
 * Keeps interface pointers alive for as long as they are listed: add takes a reference, remove and
 * the destructor give it back, and clone goes through add so that the copy owns references of its
 * own.
 */
#include "framework/services/uhostlist.h"

namespace Quelmarsh
{

MetaClass UHostList::metaClassRecord("UHostList", &createCmObject<UHostList>, nullptr,
                                     &CmObject::metaClassRecord);

UHostList::~UHostList()
{
    for (int32 i = 0; i < elements.total(); ++i)
        elements.at(i)->release();
}

tresult UHostList::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IList::iid)
    {
        addRef();
        *object = static_cast<IList*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

void UHostList::add(FUnknown* element)
{
    if (!element) return;
    element->addRef();
    elements.add(element);
}

void UHostList::remove(FUnknown* element)
{
    // Released only when it was found; a pointer that is not listed has no reference here to give
    // back.
    if (elements.remove(element)) element->release();
}

int32 UHostList::compare(const CmObject* other) const
{
    // The type check makes the cast below valid.
    if (!other || !other->isTypeOf(getFClassID(), true)) return 1;
    const auto& otherElements = static_cast<const UHostList&>(*other).elements;
    for (int32 i = 0; i < elements.total(); ++i)
    {
        FUnknown* b = otherElements.at(i);
        // add refuses null, so a null here means that the other list has run out.
        if (!b) return 1;
        const CmObject* objectA = castToObject<CmObject>(elements.at(i));
        const CmObject* objectB = castToObject<CmObject>(b);
        if (!objectB) return objectA ? 1 : -1;
        if (!objectA) return -1;
        if (const int32 order = objectA->compare(objectB)) return order;
    }
    return 0;
}

CmObject* UHostList::clone() const
{
    auto* copy = new UHostList;
    for (int32 i = 0; i < elements.total(); ++i)
        copy->add(elements.at(i));
    return copy;
}

} // namespace Quelmarsh
