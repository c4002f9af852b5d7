/*
 * Holds one value of changing kind, with flag bits that tell the kind, how a pointer is held and
 * whether text is wide. Setters go through replace, except where an owned string is reused, and
 * replace releases the old value under its old flags before new ones are written. Number and text
 * getters may turn lent text into an owned copy, so reading can change the state. For the archive,
 * store writes the flags ahead of the content, and restore uses them to choose how to read it.
 */
#include "framework/services/fattributevalue.h"

#include "base/icopyable.h"
#include "cm/cmdelegatingunknown.h"
#include "cm/cmstring.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

namespace Quelmarsh
{

MetaClass FAttributeValue::metaClassRecord("FAttributeValue", &createCmObject<FAttributeValue>, nullptr,
                                           &CmObject::metaClassRecord);

namespace
{

// The kind bits must match one storable kind exactly: kInt and kFloat set together match no case,
// and neither does kPointer, which has no meaning outside the running process.
bool isSingleKind(uint16 kind)
{
    switch (kind)
    {
    case FAttributeValue::kInt:
    case FAttributeValue::kObject:
    case FAttributeValue::kFloat:
    case FAttributeValue::kText:
    case FAttributeValue::kInterface:
        return true;
    default:
        return false;
    }
}

// A value read holds the reference the read made: counted when it was stored so,
// adopted otherwise.
uint16 readOwnership(uint16 stored)
{
    // With both bits set the value counts as owned, the same precedence that ownershipOf applies.
    return (stored & FAttributeValue::kCounted) && !(stored & FAttributeValue::kOwned)
               ? FAttributeValue::kCounted
               : FAttributeValue::kOwned;
}

int64 parsedInt(const ConstString& text)
{
    int64 result = 0;
    // Text that does not scan as a number reads as 0.
    return text.scanInt64(result, 0, true) ? result : 0;
}

double parsedFloat(const ConstString& text)
{
    double result = 0;
    return text.scanFloat(result, 0, true) ? result : 0;
}

} // namespace

// Starts from a plain copy of the pointer and flags, then gives the copy its own hold on the
// content. Owned objects are cloned and counted ones get another reference; a pointer with neither
// flag stays shared as it is.
FAttributeValue::FAttributeValue(const FAttributeValue& other)
    : CmObject(), value(other.value), flags(other.flags)
{
    switch (kind())
    {
    case kObject:
    {
        auto* object = static_cast<CmObject*>(value.pointer);
        if (!object) break;
        if (flags & kOwned)
            value.pointer = object->clone();
        else if (flags & kCounted)
            object->addRef();
        break;
    }
    case kInterface:
    {
        auto* unknown = static_cast<FUnknown*>(value.pointer);
        if (!unknown) break;
        if (flags & kOwned)
        {
            FUnknown* copy = nullptr;
            if (auto* copyable = queryInterfaceOf<ICopyable>(unknown))
            {
                copy = copyable->copy();
                // Releases the reference that the query for ICopyable added; the copy has its own.
                copyable->release();
            }
            if (copy)
            {
                value.pointer = copy;
                break;
            }
            // Nothing to copy with: share the interface instead.
            flags = uint16((flags & ~kOwned) | kCounted);
        }
        // Also reached when an owned interface could not be copied and was switched to kCounted
        // just above.
        if (flags & kCounted) unknown->addRef();
        break;
    }
    case kText:
        // Both values would release the same string otherwise. Lent text has no owned string, so
        // the copy points to the lender's characters too.
        if (CmString* text = ownedText()) value.pointer = new CmString(static_cast<const String&>(*text));
        break;
    default:
        break;
    }
}

// For text, kCounted means lent characters and not a reference count. Without it the pointer is a
// CmString; with it the pointer is raw characters, and a cast to CmString would be wrong.
CmString* FAttributeValue::ownedText() const
{
    return kind() == kText && !(flags & kCounted) ? static_cast<CmString*>(value.pointer) : nullptr;
}

// Covers owned text and also a CmString stored as an object, so the text and number getters can
// read both.
CmString* FAttributeValue::textString() const
{
    if (CmString* text = ownedText()) return text;
    auto* object = getObject();
    return object && object->isTypeOf("CmString", true) ? static_cast<CmString*>(object) : nullptr;
}

// Releases the content by the current kind and ownership flags and zeroes the value. The flags
// stay as they were, so the caller has to set new ones.
void FAttributeValue::clear()
{
    auto* pointer = value.pointer;
    switch (kind())
    {
    case kObject:
        if (pointer && (flags & kOwnershipFlags)) static_cast<CmObject*>(pointer)->release();
        break;
    case kInterface:
        if (pointer && (flags & kOwnershipFlags)) static_cast<FUnknown*>(pointer)->release();
        break;
    case kText:
        // The test is the reverse of the one for objects: kCounted marks characters that belong to
        // the lender.
        if (pointer && !(flags & kCounted)) static_cast<CmString*>(pointer)->release();
        break;
    default:
        break;
    }
    value.integer = 0;
}

void FAttributeValue::replace(uint16 newBits, Value newValue)
{
    // Must run before the flags change, because they tell how the old content is to be released.
    clear();
    value = newValue;
    // Lasting flags survive a change of value; the kind, width and ownership bits come from the
    // new one.
    flags = uint16((flags & kLastingFlags) | newBits);
}

uint16 FAttributeValue::ownershipOf(uint16 bits)
{
    if (bits & kOwned) return kOwned;
    return bits & kCounted;
}

void FAttributeValue::setInt(int64 newValue)
{
    Value held;
    held.integer = newValue;
    replace(kInt, held);
}

void FAttributeValue::setFloat(double newValue)
{
    Value held;
    held.number = newValue;
    replace(kFloat, held);
}

void FAttributeValue::setPointer(void* pointer)
{
    replace(kPointer, Value{.pointer = pointer});
}

void FAttributeValue::setString8(const char8* text, bool lent)
{
    if (lent)
    {
        // Just the pointer is kept, so the lender's characters must stay valid until the value is
        // replaced or makeOwned copies them.
        replace(kText | kCounted, Value{.pointer = const_cast<char8*>(text)});
        return;
    }
    // Copied first: the text may lie inside the string it replaces.
    String copy(text);
    if (CmString* owned = ownedText())
    {
        owned->assign(copy);
        // Reusing the string bypasses replace, so the flags are rebuilt here, which also drops
        // kWide left by earlier text.
        flags = uint16((flags & kLastingFlags) | kText);
        return;
    }
    replace(kText, Value{.pointer = new CmString(copy)});
}

void FAttributeValue::setString16(const char16* text, bool lent)
{
    if (lent)
    {
        replace(kText | kWide | kCounted, Value{.pointer = const_cast<char16*>(text)});
        return;
    }
    // The copy comes first for the same reason as in setString8.
    String copy(text);
    if (CmString* owned = ownedText())
    {
        owned->assign(copy);
        flags = uint16((flags & kLastingFlags) | kText | kWide);
        return;
    }
    replace(kText | kWide, Value{.pointer = new CmString(copy)});
}

void FAttributeValue::setObject(CmObject* object, uint16 ownership)
{
    // Setting the held object again changes neither its count nor its ownership. Going through
    // replace could release the last reference and then store a dead pointer.
    if (kind() == kObject && value.pointer == object) return;
    ownership = ownershipOf(ownership);
    // The reference is taken before replace releases the old value, since the old value may be
    // what keeps the new object alive.
    if (object && (ownership & kCounted)) object->addRef();
    replace(uint16(kObject | ownership), Value{.pointer = object});
}

void FAttributeValue::setInterface(FUnknown* unknown, uint16 ownership)
{
    if (kind() == kInterface && value.pointer == unknown) return;
    ownership = ownershipOf(ownership);
    // Taken before the old interface is released, as in setObject.
    if (unknown && (ownership & kCounted)) unknown->addRef();
    replace(uint16(kInterface | ownership), Value{.pointer = unknown});
}

// Turns lent characters into a CmString of the same width and does nothing for other values. The
// old pointer is not released, because it belongs to the lender.
void FAttributeValue::makeOwned()
{
    if (!isLentText()) return;
    CmString* copy = (flags & kWide) ? new CmString(static_cast<const char16*>(value.pointer))
                                     : new CmString(static_cast<const char8*>(value.pointer));
    value.pointer = copy;
    flags = uint16(flags & ~kCounted);
}

// Hands the object over without releasing it, so a reference the value held passes to the caller.
// Afterwards the value has no kind; just its lasting flags remain.
CmObject* FAttributeValue::detachObject()
{
    if (kind() != kObject) return nullptr;
    auto* object = static_cast<CmObject*>(value.pointer);
    value.integer = 0;
    flags &= kLastingFlags;
    return object;
}

int64 FAttributeValue::getInt64()
{
    switch (kind())
    {
    case kInt:
        return value.integer;
    case kText:
        // Lent 8-bit text is first made owned and then parsed through textString below, while lent
        // wide text is parsed in place.
        if (isLentText() && !(flags & kWide)) makeOwned();
        if (isLentText()) return parsedInt(ConstString(static_cast<const char16*>(value.pointer)));
        break;
    default:
        break;
    }
    // A float value is not converted to an integer; it comes here like the other kinds and is
    // asked for text.
    CmString* text = textString();
    return text ? parsedInt(*text) : 0;
}

double FAttributeValue::getFloat()
{
    switch (kind())
    {
    case kFloat:
        return value.number;
    case kText:
        // Lent text takes the same two paths as in getInt64.
        if (isLentText() && !(flags & kWide)) makeOwned();
        if (isLentText()) return parsedFloat(ConstString(static_cast<const char16*>(value.pointer)));
        break;
    default:
        break;
    }
    CmString* text = textString();
    return text ? parsedFloat(*text) : 0;
}

const char8* FAttributeValue::getString8()
{
    if (isLentText())
    {
        // Lent text of the wanted width goes back as the lender's own pointer; the other width
        // needs an owned string that can convert.
        if (!(flags & kWide)) return static_cast<const char8*>(value.pointer);
        makeOwned();
    }
    CmString* text = textString();
    return text ? text->text8() : nullptr;
}

const char16* FAttributeValue::getString16()
{
    if (isLentText())
    {
        // The mirror of getString8: here lent wide text is returned directly and lent 8-bit text
        // is copied first.
        if (flags & kWide) return static_cast<const char16*>(value.pointer);
        makeOwned();
    }
    CmString* text = textString();
    return text ? text->text16() : nullptr;
}

bool FAttributeValue::isWideString() const
{
    if (isLentText()) return (flags & kWide) != 0;
    CmString* text = textString();
    return text && text->isWideString();
}

bool FAttributeValue::store(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    // The flags go first because restore needs the kind before it can read the content.
    if (!stream || !stream->writeInt16u(flags)) return false;
    switch (kind())
    {
    case kObject:
        if (!archive->writeObjectAs(getObject(), !(flags & kFullObject))) return false;
        break;
    case kInterface:
    {
        // The wrapper lends the interface the storing code of a CmObject.
        CmDelegatingUnknown wrapper(getInterface());
        if (!wrapper.store(archive)) return false;
        break;
    }
    case kText:
        // Lent text is refused, so makeOwned has to be called before storing.
        if (isLentText() || !archive->writeObjectAs(ownedText(), true)) return false;
        break;
    case kInt:
        if (!stream->writeInt64(value.integer)) return false;
        break;
    case kFloat:
        if (!stream->writeDouble(value.number)) return false;
        break;
    default:
        // Raw pointers end here and make the store fail.
        return false;
    }
    return archive->checkStream() == 0;
}

bool FAttributeValue::restore(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    if (!stream) return false;
    clear();
    uint16 stored = 0;
    if (!stream->readInt16u(stored))
    {
        archive->reportError(FArchive::kBadClassSize);
        return false;
    }
    // Nothing is held until the read below succeeds.
    flags = stored & kLastingFlags;
    uint16 storedKind = stored & kKindFlags;
    if (!isSingleKind(storedKind))
    {
        archive->reportError(FArchive::kBadClassSize);
        return false;
    }
    switch (storedKind)
    {
    case kInt:
        if (!stream->readInt64(value.integer)) return false;
        flags |= kInt;
        return true;
    case kFloat:
        if (!stream->readDouble(value.number)) return false;
        flags |= kFloat;
        return true;
    case kObject:
    {
        CmObject* object = archive->readObject("CmObject");
        // A null object is accepted while the stream is in order; the value is then left without a
        // kind.
        if (!object) return archive->checkStream() == 0;
        value.pointer = object;
        flags |= uint16(kObject | readOwnership(stored));
        return archive->checkStream() == 0;
    }
    case kText:
    {
        CmObject* object = archive->readObject("CmString");
        if (object && !object->isTypeOf("CmString", true))
        {
            // The read made a reference, which must be given back when the object turns out not to
            // be a string.
            object->release();
            archive->reportError(FArchive::kBadObject);
            return false;
        }
        if (!object) return archive->checkStream() == 0;
        auto* text = static_cast<CmString*>(object);
        value.pointer = text;
        // The width comes from the string actually read and not from the stored flags. kCounted is
        // left out, so restored text is owned.
        flags |= uint16(kText | (text->isWideString() ? kWide : 0));
        return archive->checkStream() == 0;
    }
    case kInterface:
    {
        CmDelegatingUnknown wrapper;
        if (!wrapper.restore(archive)) return false;
        FUnknown* inner = wrapper.getInner();
        // The local wrapper gives up its hold on the interface when it goes out of scope, so the
        // value needs a reference of its own first.
        if (inner) inner->addRef();
        value.pointer = inner;
        flags |= uint16(kInterface | readOwnership(stored));
        return true;
    }
    default:
        return false;
    }
}

} // namespace Quelmarsh
