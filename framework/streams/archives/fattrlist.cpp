/*
 * Carries the class records of the list values and the work behind their copying and text
 * ownership. The number lists copy item by item, while FStringList takes over the pointers first
 * and then duplicates the texts behind them. Its ownsStrings flag joins append, ownTexts and the
 * destructor: once it is set, every text in the list must come from malloc, because the destructor
 * frees them all.
 */
#include "framework/streams/archives/fattrlist.h"

#include "framework/streams/archives/fattributes.h"

#include <cstdlib>
#include <cstring>

namespace Quelmarsh
{

MetaClass FIntList::metaClassRecord("FIntList", &createCmObject<FIntList>, nullptr,
                                    &CmObject::metaClassRecord);
MetaClass FFloatList::metaClassRecord("FFloatList", &createCmObject<FFloatList>, nullptr,
                                      &CmObject::metaClassRecord);
MetaClass FStringList::metaClassRecord("FStringList", &createCmObject<FStringList>, nullptr,
                                       &CmObject::metaClassRecord);
MetaClass FObjectList::metaClassRecord("FObjectList", &createCmObject<FObjectList>, nullptr,
                                       &CmObject::metaClassRecord);
MetaClass FSubList::metaClassRecord("FSubList", &createCmObject<FSubList>, nullptr,
                                    &CmObject::metaClassRecord);
MetaClass FAttrBuffer::metaClassRecord("FAttrBuffer", &createCmObject<FAttrBuffer>, nullptr,
                                       &CmObject::metaClassRecord);

namespace
{

// The terminator is copied too: a text of two units takes three, 6 bytes. The memory comes from
// malloc because ~FStringList gives it back with free.
char16* copyOf(const char16* text)
{
    size_t length = 0;
    while (text[length])
        ++length;
    auto* copy = static_cast<char16*>(std::malloc((length + 1) * sizeof(char16)));
    std::memcpy(copy, text, (length + 1) * sizeof(char16));
    return copy;
}

template <class T>
void copyItems(TArray<T>& target, const TArray<T>& source)
{
    for (int32 i = 0; i < source.total(); ++i)
        target.add(source.at(i));
}

} // namespace

FIntList::FIntList(const FIntList& other) : FAttrList(other)
{
    copyItems(items, other.items);
}

FFloatList::FFloatList(const FFloatList& other) : FAttrList(other)
{
    copyItems(items, other.items);
}

// The flag starts false whatever the other list has, since the pointers copied first are still the
// other list's. With true, ownTexts would return at once and both destructors would free the same
// texts.
FStringList::FStringList(const FStringList& other) : FAttrList(other), ownsStrings(false)
{
    copyItems(items, other.items);
    ownTexts();
}

FStringList::~FStringList()
{
    if (!ownsStrings) return;
    for (int32 i = 0; i < items.total(); ++i)
        std::free(items.at(i));
}

void FStringList::append(const char16* text, bool copy, bool setOwns)
{
    items.add(copy && text ? copyOf(text) : const_cast<char16*>(text));
    if (setOwns) ownsStrings = true;
}

// A list of two texts answers true twice, then false with the cursor at 0 again. A null item reads
// as an empty text, not as the end.
bool FStringList::readNext(std::u16string& out)
{
    if (cursor < 0 || cursor >= items.total())
    {
        cursor = 0;
        return false;
    }
    const char16* text = items.at(cursor++);
    out = text ? text : u"";
    return true;
}

void FStringList::ownTexts()
{
    if (ownsStrings) return;
    for (int32 i = 0; i < items.total(); ++i)
        if (items.at(i)) items.at(i) = copyOf(items.at(i));
    ownsStrings = true;
}

FObjectList::FObjectList(bool owning) : items(0, -1)
{
    items.setOwnership(owning ? CmContainer::kOwned : CmContainer::kNotOwned);
}

FSubList::FSubList() : items(0, -1)
{
    items.setOwnership(CmContainer::kOwned);
}

FAttributes* FSubList::at(int32 index) const
{
    return static_cast<FAttributes*>(items.at(index));
}

} // namespace Quelmarsh
