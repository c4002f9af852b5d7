/*
 * Holds a list of named numbers, texts, objects and binary blocks and reads them back by name.
 * Each value is an FStringIDAttribute in one CmArray, created when first needed. Stores reach
 * their entry through entryFor, which reuses the name's entry or appends one; reads by name take
 * the first match and go by its kind. The array is reference counted and can be shared:
 * storeAttributes hands it to another list, while the copy constructor clones entries into an
 * array of its own. Binary blocks and nested lists are entries of the object kind.
 */
#include "framework/streams/archives/fattributes.h"

#include "cm/cmarray.h"
#include "cm/cmbuffer.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattrlist.h"
#include "framework/streams/archives/fbinarchive.h"
#include "framework/streams/archives/fxmlobject.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fmemorystream.h"

#include <cstring>

namespace Quelmarsh
{

MetaClass FAttributes::metaClassRecord("FAttributes", &createCmObject<FAttributes>, nullptr,
                                       &CmObject::metaClassRecord);

namespace
{

// A second name for the record above. Statics of one file are initialised in order, so staying
// below it means that record is ready when this one is built.
MetaClass attributesAliasRecord("Attributes", FAttributes::metaClassRecord);

FUnknown* createAttributesInterface()
{
    return (new FAttributes)->asInterface();
}

MetaClass attributesInterfaceRecord(nullptr, &createAttributesInterface, &IAttributes::iid);
MetaClass attributes2InterfaceRecord(nullptr, &createAttributesInterface, &IAttributes2::iid);

// One handler for the whole process, held without a reference: whoever sets it keeps it alive
// until it is replaced.
IArchiveErrorHandler* loadErrorHandler = nullptr;

// Anything else, kBorrowed included, gives no bits: the entry then only points at the object.
uint16 ownershipBits(int32 ownership)
{
    switch (ownership)
    {
    case FAttributes::kOwned:
        return FAttributeValue::kOwned;
    case FAttributes::kShared:
        return FAttributeValue::kCounted;
    default:
        return 0;
    }
}

// The bytes of a binary value: a memory stream's content, a buffer's filled bytes or
// the bytes an FAttrBuffer points at.
struct Block
{
    const void* data = nullptr;
    uint32 size = 0;
    // Tells an empty block, found with size 0, from no binary value at all.
    bool found = false;
};

Block blockOf(CmObject* object)
{
    Block block;
    if (!object) return block;
    if (object->isTypeOf("FMemoryStream", true))
    {
        auto* stream = static_cast<FMemoryStream*>(object);
        block = {stream->getData(), uint32(stream->getSize()), true};
    }
    else if (object->isTypeOf("CmBuffer", true))
    {
        auto* buffer = static_cast<CmBuffer*>(object);
        block = {buffer->bytes(), buffer->getFillSize(), true};
    }
    else if (object->isTypeOf("FAttrBuffer", true))
    {
        auto* buffer = static_cast<FAttrBuffer*>(object);
        block = {buffer->data, buffer->size, true};
    }
    return block;
}

// The text of a text value in its own width, without converting it.
ConstString textOf(FStringIDAttribute* entry)
{
    return entry->isWideString() ? ConstString(entry->getString16()) : ConstString(entry->getString8());
}

} // namespace

FAttributes::FAttributes() = default;

FAttributes::FAttributes(const FAttributes& other) : CmObject()
{
    if (!other.values) return;
    CmArray& copy = ensureValues();
    for (int32 i = 0; i < other.values->getCount(); ++i)
    {
        auto* entry = static_cast<FStringIDAttribute*>(other.values->at(i));
        // Entries marked kNotCloned are left out, so a copy can be shorter than its source.
        if (entry && !(entry->getFlags() & FAttributeValue::kNotCloned)) copy.add(entry->clone());
    }
}

FAttributes::~FAttributes()
{
    // Drops only this list's hold; another list that shares the array keeps it.
    if (values) values->release();
}

tresult FAttributes::queryInterface(const FUID& interfaceId, void** object)
{
    // Both ids get the same pointer, so asInterface has to serve as either interface. The
    // reference added here is the caller's.
    if (interfaceId == IAttributes::iid || interfaceId == IAttributes2::iid)
    {
        addRef();
        *object = asInterface();
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

FAttributes* FAttributes::fromInterface(FUnknown* unknown)
{
    return castToObject<FAttributes>(unknown);
}

// Copies nothing: target gives up its own array and takes this one, so later changes through
// either list show in both. A target with 2 entries that receives a list of 5 then counts 5, not
// 7.
bool FAttributes::storeAttributes(FAttributes* target)
{
    if (!target) return false;
    // An empty list gets an array here too, since without one there would be nothing to share.
    CmArray& shared = ensureValues();
    if (target->values != &shared)
    {
        // Taken before the release: target's old array may hold this very list, and destroying it
        // must not take the shared array along.
        shared.addRef();
        if (target->values) target->values->release();
        target->values = &shared;
    }
    return true;
}

bool FAttributes::restoreAttributes(FAttributes* source)
{
    return source && source->storeAttributes(this);
}

CmArray& FAttributes::ensureValues()
{
    if (!values)
    {
        values = new CmArray(0, -1);
        // The array owns its entries, so the reference from new or clone passes to it when the
        // entry is added.
        values->setOwnership(CmContainer::kOwned);
    }
    return *values;
}

int32 FAttributes::count() const
{
    return values ? values->getCount() : 0;
}

FStringIDAttribute* FAttributes::entryAt(int32 index) const
{
    return values ? static_cast<FStringIDAttribute*>(values->at(index)) : nullptr;
}

// Compares case-sensitively from the front, so of several entries with one name the first wins. A
// missing name, a null name and a missing array all give -1.
int32 FAttributes::indexOf(const char8* name) const
{
    if (!values || !name) return -1;
    for (int32 i = 0; i < values->getCount(); ++i)
    {
        auto* entry = static_cast<FStringIDAttribute*>(values->at(i));
        if (entry && std::strcmp(entry->getName(), name) == 0) return i;
    }
    return -1;
}

FStringIDAttribute* FAttributes::findValue(const char8* name) const
{
    return entryAt(indexOf(name));
}

// Append mode skips the search and adds an entry even when the name exists; lookups by name still
// find the earlier one. The creation flags count only for a new entry and are not applied to a
// reused one.
FStringIDAttribute* FAttributes::entryFor(const char8* name, int32 creationFlags)
{
    if (!(creationFlags & FStringIDAttribute::kCreateAppend))
        if (FStringIDAttribute* existing = findValue(name)) return existing;
    auto* entry = new FStringIDAttribute(name, creationFlags);
    ensureValues().add(entry);
    return entry;
}

bool FAttributes::storeValue(const char8* name, int64 value, int32 creationFlags)
{
    entryFor(name, creationFlags)->setInt(value);
    return true;
}

bool FAttributes::storeFloatValue(const char8* name, int32 creationFlags, double value)
{
    entryFor(name, creationFlags)->setFloat(value);
    return true;
}

bool FAttributes::storeText8Value(const char8* name, const char8* text, bool lend, int32 creationFlags)
{
    entryFor(name, creationFlags)->setString8(text, lend);
    return true;
}

bool FAttributes::storeWideTextValue(const char8* name, const char16* text, bool lend, int32 creationFlags)
{
    entryFor(name, creationFlags)->setString16(text, lend);
    return true;
}

bool FAttributes::storeObjectValue(const char8* name, CmObject* object, int32 ownership, int32 creationFlags)
{
    // A null object means no value: the name's entry is removed, or in append mode nothing
    // changes. Both count as success.
    if (!object)
    {
        if (!(creationFlags & FStringIDAttribute::kCreateAppend)) remove(name);
        return true;
    }
    entryFor(name, creationFlags)->setObject(object, ownershipBits(ownership));
    return true;
}

CmObject* FAttributes::cmObjectBehind(FUnknown* unknown)
{
    void* found = nullptr;
    if (!unknown || unknown->queryInterface(FObject::iid(), &found) != kResultOk || !found) return nullptr;
    // The query gives an untyped pointer to the IDependent face, so it is read as that first; the
    // step to FObject can then adjust the address.
    auto* object = static_cast<FObject*>(static_cast<IDependent*>(found));
    // Gives back the reference the query added, so the result is borrowed. A count of 0 means
    // nobody else held the object and it is gone; this test comes first so that isTypeOf is not
    // called on it.
    if (object->release() == 0 || !object->isTypeOf("CmObject", true)) return nullptr;
    return static_cast<CmObject*>(object);
}

CmObject* FAttributes::objectOf(const FAttributeValue* value)
{
    if (!value) return nullptr;
    if (value->kind() == FAttributeValue::kObject) return value->getObject();
    if (value->kind() == FAttributeValue::kInterface) return cmObjectBehind(value->getInterface());
    return nullptr;
}

CmObject* FAttributes::objectNamed(const char8* name, const char8* className) const
{
    CmObject* object = objectOf(findValue(name));
    return object && object->isTypeOf(className, true) ? object : nullptr;
}

bool FAttributes::getInt(const char8* name, int64& out) const
{
    FStringIDAttribute* entry = findValue(name);
    if (!entry) return false;
    switch (entry->kind())
    {
    case FAttributeValue::kInt:
        out = entry->getInt64();
        return true;
    case FAttributeValue::kFloat:
        // Cut toward zero: 2.9 gives 2 and -2.9 gives -2.
        out = static_cast<int64>(entry->getFloat());
        return true;
    case FAttributeValue::kText:
    {
        // Scanned into a local, so out stays untouched when the scan fails.
        int64 number = 0;
        if (!textOf(entry).scanInt64(number, 0, true)) return false;
        out = number;
        return true;
    }
    default:
        return false;
    }
}

bool FAttributes::getBool(const char8* name, bool& out) const
{
    int64 value = 0;
    if (!getInt(name, value)) return false;
    // Only a positive number is true: -1 is false, and so is a float of 0.5, which getInt cuts to
    // 0.
    out = value > 0;
    return true;
}

int64 FAttributes::getIntValue(const char8* name) const
{
    int64 value = 0;
    return getInt(name, value) ? value : 0;
}

bool FAttributes::getFloat(const char8* name, double& out) const
{
    FStringIDAttribute* entry = findValue(name);
    if (!entry) return false;
    switch (entry->kind())
    {
    case FAttributeValue::kInt:
        out = static_cast<double>(entry->getInt64());
        return true;
    case FAttributeValue::kFloat:
        out = entry->getFloat();
        return true;
    case FAttributeValue::kText:
    {
        double number = 0;
        if (!textOf(entry).scanFloat(number, 0, true)) return false;
        out = number;
        return true;
    }
    default:
        return false;
    }
}

bool FAttributes::getFloat(const char8* name, float& out) const
{
    double value = 0;
    if (!getFloat(name, value)) return false;
    out = static_cast<float>(value);
    return true;
}

double FAttributes::getFloatValue(const char8* name) const
{
    double value = 0;
    return getFloat(name, value) ? value : 0.0;
}

// Stores the text in the width it has. With copy off its own buffer is lent, so the String has to
// stay alive and unchanged while the entry uses it.
bool FAttributes::setString(const char8* name, const String& text, bool copy)
{
    if (text.isWideString())
        return storeWideTextValue(name, static_cast<const char16*>(text.rawBuffer()), !copy);
    return storeText8Value(name, static_cast<const char8*>(text.rawBuffer()), !copy);
}

// Only a pointer is passed on, so the text ends at its first zero character: five characters with
// a zero in third place are stored as two.
bool FAttributes::setString(const char8* name, const std::string& text)
{
    return storeText8Value(name, text.c_str(), false);
}

bool FAttributes::setString(const char8* name, const std::u16string& text)
{
    return storeWideTextValue(name, text.c_str(), false);
}

bool FAttributes::setText8(const char8* name, const char8* text, bool copy)
{
    if (!text)
    {
        // A null text removes the entry but answers false, where a null object in storeObjectValue
        // answers true.
        remove(name);
        return false;
    }
    return storeText8Value(name, text, !copy);
}

bool FAttributes::setUnicode(const char8* name, const char16* text, bool copy)
{
    if (!text)
    {
        remove(name);
        return false;
    }
    return storeWideTextValue(name, text, !copy);
}

// Takes either width; the two forms below refuse the other width instead of converting it.
bool FAttributes::getString(const char8* name, String& out) const
{
    FStringIDAttribute* entry = findValue(name);
    if (!entry || entry->kind() != FAttributeValue::kText) return false;
    if (entry->isWideString())
        out.assign(entry->getString16());
    else
        out.assign(entry->getString8());
    return true;
}

bool FAttributes::getString(const char8* name, std::string& out) const
{
    FStringIDAttribute* entry = findValue(name);
    if (!entry || entry->kind() != FAttributeValue::kText || entry->isWideString()) return false;
    const char8* text = entry->getString8();
    out = text ? text : "";
    return true;
}

bool FAttributes::getString(const char8* name, std::u16string& out) const
{
    FStringIDAttribute* entry = findValue(name);
    if (!entry || entry->kind() != FAttributeValue::kText || !entry->isWideString()) return false;
    const char16* text = entry->getString16();
    out = text ? text : u"";
    return true;
}

const char8* FAttributes::getText8(const char8* name) const
{
    FStringIDAttribute* entry = findValue(name);
    return entry ? entry->getString8() : nullptr;
}

const char16* FAttributes::getUnicode(const char8* name) const
{
    FStringIDAttribute* entry = findValue(name);
    return entry ? entry->getString16() : nullptr;
}

std::optional<std::string_view> FAttributes::getText8View(const char8* name) const
{
    const char8* text = getText8(name);
    // No text gives nullopt, an empty text an empty view.
    if (!text) return std::nullopt;
    return std::string_view(text);
}

std::optional<std::u16string_view> FAttributes::getWideTextView(const char8* name) const
{
    const char16* text = getWideText(name);
    if (!text) return std::nullopt;
    return std::u16string_view(text);
}

// The new block's reference passes to the entry through kOwned. Without copy the caller has to
// keep the bytes in place as long as the entry refers to them.
bool FAttributes::setBinary(const char8* name, const void* data, uint32 size, bool copy)
{
    CmObject* block = copy ? static_cast<CmObject*>(new CmBuffer(data, size)) : new FAttrBuffer(data, size);
    return storeObjectValue(name, block, kOwned);
}

const void* FAttributes::getBinaryData(const char8* name) const
{
    return blockOf(objectOf(findValue(name))).data;
}

uint32 FAttributes::getBinarySize(const char8* name) const
{
    return blockOf(objectOf(findValue(name))).size;
}

bool FAttributes::getBinary(const char8* name, void* destination, uint32 size) const
{
    Block block = blockOf(objectOf(findValue(name)));
    // A longer block will do: from 10 bytes a size of 4 copies the first 4, while a size of 16
    // fails and leaves the destination untouched.
    if (!block.found || block.size < size) return false;
    if (size > 0) std::memcpy(destination, block.data, size);
    return true;
}

bool FAttributes::setObject(const char8* name, CmObject* object, int32 ownership)
{
    // Null leaves an existing entry as it is, while assignObject passes it on as a removal.
    return !object || storeObjectValue(name, object, ownership);
}

bool FAttributes::assignObject(const char8* name, CmObject* object, int32 ownership)
{
    return storeObjectValue(name, object, ownership);
}

CmObject* FAttributes::getObject(const char8* name, const char8* className) const
{
    CmObject* object = objectOf(findValue(name));
    // The proxy is replaced before the class test, so className is compared with the real object;
    // a proxy without one gives null.
    if (object && object->isTypeOf("FXmlObject", true))
        object = static_cast<FXmlObject*>(object)->getObject();
    if (!object || (className && !object->isTypeOf(className, true))) return nullptr;
    object->addRef();
    return object;
}

// Looks at the proxy itself, where getObject looks through it. The result is borrowed.
FAttributes* FAttributes::getInstanceAttributes(const char8* name) const
{
    CmObject* proxy = objectNamed(name, "FXmlObject");
    return proxy ? static_cast<FXmlObject*>(proxy)->getAttributes() : nullptr;
}

FAttributes* FAttributes::getAttributes(const char8* name) const
{
    return static_cast<FAttributes*>(objectNamed(name, "FAttributes"));
}

// The object writes itself into a fresh list, and only success touches the entry: after a failure
// an earlier value of that name remains.
bool FAttributes::storeObject(const char8* name, CmObject* object)
{
    if (!object) return false;
    auto* list = new FAttributes;
    if (!object->storeAttributes(list))
    {
        list->release();
        return false;
    }
    return storeObjectValue(name, list, kOwned);
}

bool FAttributes::restoreObject(const char8* name, CmObject* object) const
{
    FAttributes* list = getAttributes(name);
    return list && object && object->restoreAttributes(list);
}

bool FAttributes::remove(const char8* name)
{
    int32 index = indexOf(name);
    // With an index of 0 or more there is an array, as indexOf gives -1 without one. In a shared
    // array the entry goes for every list.
    return index >= 0 && values->removeAt(index);
}

bool FAttributes::removeAll()
{
    // Empties the array but keeps it, so lists that share it become empty too.
    if (values) values->removeAll();
    return true;
}

bool FAttributes::loadBinary(FArchive* archive)
{
    if (!archive || !archive->getStream()) return false;
    FBinArchive reader(archive->getStream(), FBinArchive::kReading, archive);
    return reader.read(*this);
}

bool FAttributes::saveBinary(FArchive* archive)
{
    if (!archive || !archive->getStream()) return false;
    FBinArchive writer(archive->getStream(), FBinArchive::kWriting);
    return writer.write(*this);
}

int32 FAttributes::countValues()
{
    return count();
}

// Goes by index, so entries with a repeated name show up as well.
const char8* FAttributes::nameAt(int32 index)
{
    FStringIDAttribute* entry = entryAt(index);
    return entry ? entry->getName() : nullptr;
}

IArchiveErrorHandler* FAttributes::getLoadErrorHandler()
{
    return loadErrorHandler;
}

void FAttributes::setLoadErrorHandler(IArchiveErrorHandler* handler)
{
    loadErrorHandler = handler;
}

void FAttributes::reportLoadError(int32 code, const char8* text)
{
    if (loadErrorHandler) loadErrorHandler->onError(code, text);
}

// Scopes nest as long as they end in reverse order, each putting back the handler it found. If the
// outer one ended first, the inner one would later bring the outer's handler back.
AttributeErrorScope::AttributeErrorScope(IArchiveErrorHandler* handler)
    : previous(FAttributes::getLoadErrorHandler())
{
    FAttributes::setLoadErrorHandler(handler);
}

AttributeErrorScope::~AttributeErrorScope()
{
    FAttributes::setLoadErrorHandler(previous);
}

} // namespace Quelmarsh
