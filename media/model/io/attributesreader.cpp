/*
 * Answers attribute queries from a source set, replacing each value by its raw text. Ids, counts
 * and flags pass straight through to the source, while get looks up the attribute's record, has
 * rawValueText fill a new string and keeps that string in texts. Without a source everything reads
 * as empty or fails.
 */
#include "media/model/io/attributesreader.h"

#include "base/fvariant.h"
#include "cm/cmstring.h"
#include "media/model/iattributeaccess.h"
#include "media/model/rawvaluetext.h"

namespace Quelmarsh::QmMedia::Raw
{

AttributesReader::AttributesReader(IAttributeAccess* access, IAttributes* source)
    : source(source), access(access)
{
    // get adds each string with its only reference, so the container has to own them.
    texts.setOwnership(CmContainer::kOwned);
    if (source) source->addRef();
}

AttributesReader::~AttributesReader()
{
    if (source) source->release();
}

bool AttributesReader::contains(const char8* id)
{
    return source && source->contains(id);
}

tresult AttributesReader::get(const char8* id, FVariant& value)
{
    // The source value lands in a local, so the caller's value stays untouched on every failure.
    FVariant stored;
    if (!source || !access || source->get(id, stored) != kResultOk) return kResultFalse;
    IAttributeRecord* record = access->lookupAttributeRecord(id);
    if (!record) return kResultFalse;
    auto* text = new CmString;
    if (!rawValueText(record, id, stored, text))
    {
        text->release();
        return kResultFalse;
    }
    texts.add(text);
    text->toVariant(value);
    return kResultOk;
}

tresult AttributesReader::set(const char8*, const FVariant&, uint32)
{
    return kResultFalse;
}

tresult AttributesReader::remove(const char8*)
{
    return kResultFalse;
}

int32 AttributesReader::count()
{
    return source ? source->count() : 0;
}

const char8* AttributesReader::nameAt(int32 index)
{
    return source ? source->nameAt(index) : nullptr;
}

const char8* AttributesReader::getAt(int32 index, uint32& flags, FVariant* value)
{
    if (!source) return nullptr;
    if (!value) return source->getAt(index, flags, nullptr);
    const char8* id = source->getAt(index, flags, nullptr);
    // Null here can mean a value without raw text as well as a bad index. Loops should run to
    // count() and not stop at the first null.
    if (!id || get(id, *value) != kResultOk) return nullptr;
    return id;
}

tresult AttributesReader::getFlags(const char8* id, uint32& flags)
{
    return source ? source->getFlags(id, flags) : kResultFalse;
}

tresult AttributesReader::setFlags(const char8*, uint32)
{
    return kResultFalse;
}

} // namespace Quelmarsh::QmMedia::Raw
