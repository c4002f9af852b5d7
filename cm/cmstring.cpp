/*
 * Gives a text the object behaviour that containers, archives and the class factory need, and
 * splits texts into such objects. Comparing and hashing work on the inherited string, while
 * storing goes through the shared binary string form or an attribute. Both split functions run the
 * same template, differing in character width and in who decides about ownership.
 */
#include "cm/cmstring.h"
#include "framework/streams/archives/fattributes.h"

#include "cm/cmarray.h"
#include "cm/cmstringstream.h"
#include "framework/streams/farchive.h"

namespace Quelmarsh
{

namespace
{

FUnknown* createStringInterface()
{
    return static_cast<IString*>(new CmString);
}

const ConstString& textOf(const CmObject* object)
{
    return *static_cast<const CmString*>(object);
}

// Guards the static cast in textOf, so it has to be asked first; null answers false.
bool isString(const CmObject* object)
{
    return object && object->isTypeOf("CmString", true);
}

// Splits a copy of the text; Char is the width of text and separator.
template <class Char>
void splitInto(const Char* text, CmContainer& container, Char separator, bool trim, bool skipEmptyLast)
{
    String rest(text);
    auto addPart = [&](String part)
    {
        if (trim) part.trim();
        auto* element = new CmString(part);
        // A container that refuses the element has not taken over its reference, so it is released
        // here.
        if (!container.add(element)) element->release();
    };
    for (int32 at; (at = rest.findNext(0, separator)) >= 0;)
    {
        addPart(String(ConstString(rest, 0, at)));
        rest.remove(0, at + 1);
    }
    // Trimming comes before the test, so a last part of blanks counts as empty. "a,b, " with trim
    // and skipEmptyLast gives "a" and "b"; without skipEmptyLast an empty third part follows.
    if (trim) rest.trim();
    if (!(rest.isEmpty() && skipEmptyLast)) addPart(rest);
}

} // namespace

MetaClass CmString::metaClassRecord("CmString", &createCmObject<CmString>, nullptr,
                                    &CmObject::metaClassRecord);
MetaClass CmString::stringInterfaceRecord(nullptr, &createStringInterface, &IString::iid);

FString emptyFString;

tresult CmString::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IStringResult::iid)
    {
        addRef();
        *object = static_cast<IStringResult*>(this);
        return kResultOk;
    }
    if (interfaceId == IString::iid)
    {
        addRef();
        *object = static_cast<IString*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

bool CmString::isEqual(const CmObject* other) const
{
    if (!isString(other)) return CmObject::isEqual(other);
    // The base is named because the compare of this class hides the string's own.
    return ConstString::compare(textOf(other), kCaseSensitive) == 0;
}

int32 CmString::compare(const CmObject* other) const
{
    if (!isString(other)) return CmObject::compare(other);
    return ConstString::compare(textOf(other), kCaseSensitive);
}

int32 CmString::hash(uint32 bucketCount) const
{
    // Zero buckets would mean a division by zero, so the answer is 0 as for the empty text.
    if (bucketCount == 0 || isEmpty()) return 0;
    if (String::isWideString()) return static_cast<int32>(hashString16(view16(), bucketCount));
    return static_cast<int32>(hashString8(view8(), bucketCount));
}

bool CmString::restore(FArchive* archive)
{
    return archive && readStringFromArchive(*this, *archive);
}

bool CmString::store(FArchive* archive)
{
    return archive && writeStringToArchive(*this, *archive);
}

int32 splitText(const char16* text, CmArray& array, char16 separator, bool trim, bool skipEmptyLast)
{
    // Set before the first add, so the array already owns its elements when the parts arrive.
    // Elements present beforehand count in the answer: two old ones and "a,b" give 4.
    array.setOwnership(CmContainer::kOwned);
    splitInto(text ? text : u"", array, separator, trim, skipEmptyLast);
    return array.getCount();
}

int32 splitText8(const char8* text, CmContainer& container, char8 separator, bool trim, bool skipEmptyLast)
{
    splitInto(text ? text : "", container, separator, trim, skipEmptyLast);
    return container.getCount();
}

bool CmString::storeAttributes(FAttributes* attributes)
{
    return attributes && attributes->setString("s", *this, true);
}

bool CmString::restoreAttributes(FAttributes* attributes)
{
    return attributes && attributes->getString("s", *this);
}

} // namespace Quelmarsh
