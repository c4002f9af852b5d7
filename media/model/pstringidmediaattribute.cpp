#include "media/model/pstringidmediaattribute.h"

#include "base/fstring.h"
#include "base/fvariant.h"
#include "framework/streams/archives/fattributes.h"

namespace Quelmarsh::QmMedia
{

MetaClass PStringIDMediaAttribute::metaClassRecord("QmMedia::PStringIDMediaAttribute",
                                                   &createCmObject<PStringIDMediaAttribute>, nullptr,
                                                   &FStringIDAttribute::metaClassRecord);

bool PStringIDMediaAttribute::storeAttributes(FAttributes* list)
{
    if (!list) return false;
    const uint16 kind = storedKind();
    list->setText8("ID", getName());
    list->storeValue("Type", kind);
    list->storeValue("Flags", entryFlags);
    switch (kind)
    {
    case kInt:
        list->storeValue("Long", getInt64());
        break;
    case kObject:
        if (CmObject* object = getObject()) list->setObject("Object", object, FAttributes::kShared);
        break;
    case kFloat:
        list->setFloat("Float", getFloat());
        break;
    case kText:
        if (isWideString())
        {
            list->setUnicode("String", getString16());
        }
        else
        {
            // Widened on a copy: asking the value for UTF-16 would convert it in place.
            String wide;
            wide.assign(getString8());
            wide.toWideString(0);
            list->setUnicode("String", wide.text16());
        }
        break;
    default:
        break;
    }
    return true;
}

bool PStringIDMediaAttribute::restoreAttributes(FAttributes* list)
{
    if (!list) return false;
    setName(list->getText8("ID"));
    int64 kind = 0;
    list->getInt("Type", kind);
    int64 flags = 0;
    list->getInt("Flags", flags);
    entryFlags = static_cast<uint32>(flags);

    emptyValue();
    switch (kind)
    {
    case kInt:
    {
        int64 number = 0;
        if (list->getInt("Long", number)) setInt(number);
        break;
    }
    case kObject:
        if (CmObject* object = list->getObject("Object")) setObject(object, kOwned);
        break;
    case kFloat:
    {
        double number = 0;
        if (list->getFloat("Float", number)) setFloat(number);
        break;
    }
    case kText:
        if (const char16* text = list->getUnicode("String")) setString16(text);
        break;
    default:
        break;
    }
    return true;
}

void PStringIDMediaAttribute::emptyValue()
{
    // A null object replaces the value; handing it out then leaves no kind behind.
    setObject(nullptr, 0);
    detachObject();
}

bool PStringIDMediaAttribute::copyValueTo(FVariant& value)
{
    value.clear();
    switch (storedKind())
    {
    case kInt:
        value.setInt(getInt64());
        return true;
    case kFloat:
        value.setFloat(getFloat());
        return true;
    case kText:
        if (isWideString())
            value.setString16(getString16());
        else
            value.setString8(getString8());
        return true;
    case kObject:
    case kInterface:
    {
        FUnknown* object = getInterface();
        if (CmObject* cm = getObject()) object = static_cast<FObject*>(cm);
        if (object) object->addRef();
        value.setObject(object, object != nullptr);
        return true;
    }
    default:
        return false;
    }
}

} // namespace Quelmarsh::QmMedia
