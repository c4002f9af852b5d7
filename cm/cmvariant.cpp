/*
 * Holds one value that is empty, an integer, a float, an 8-bit or UTF-16 text, or an object, and
 * converts, compares and stores it. The type field combines the kind with an owner flag, and that
 * flag alone decides whether clear frees the text or releases the object. Setters therefore clear
 * first, then record the new kind, and add the flag once the variant has something of its own to
 * give back. Getters convert between kinds on request, and comparisons across kinds build on them.
 * Exchange with FVariant and with attributes follows the same ownership rule.
 */
#include "cm/cmvariant.h"
#include "framework/streams/archives/fattributes.h"

#include "base/fstring.h"
#include "cm/cmdelegatingunknown.h"
#include "cm/cmstring.h"
#include "cm/cmtime.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Quelmarsh
{

namespace
{

char8* duplicate8(const char8* text)
{
    // One more byte for the terminator. The memory comes from malloc because clear gives owned
    // texts back with std::free.
    const size_t bytes = std::strlen(text) + 1;
    auto* copy = static_cast<char8*>(std::malloc(bytes));
    if (copy) std::memcpy(copy, text, bytes);
    return copy;
}

char16* duplicate16(const char16* text)
{
    const size_t bytes = (static_cast<size_t>(ConstString(text).length()) + 1) * sizeof(char16);
    auto* copy = static_cast<char16*>(std::malloc(bytes));
    if (copy) std::memcpy(copy, text, bytes);
    return copy;
}

// Numbers in texts read the same whatever the process locale says.
locale_t cLocale()
{
    // Created on the first call and kept for the life of the process, so later calls share it.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// The number at the start of the text, as "%lf" reads it; 0 when none.
double leadingFloat(const char8* text)
{
    // "2.5kg" gives 2.5 and "kg" gives 0.
    char8* end = nullptr;
    double read = strtod_l(text, &end, cLocale());
    return end == text ? 0.0 : read;
}

// Toward zero; NaN reads as 0 and values beyond the range as its ends.
int64 truncated(double number)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (std::isnan(number)) return 0;
    // 2^63 is exact as a double but one above the largest int64, so equality belongs to the
    // overflow case. Casting a double outside the range would be undefined; inside it, -2.7
    // becomes -2.
    if (number >= kLimit) return std::numeric_limits<int64>::max();
    if (number <= -kLimit) return std::numeric_limits<int64>::min();
    return static_cast<int64>(number);
}

template <class T>
int32 threeWay(T a, T b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}

int32 sign(int value)
{
    // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 here.
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

// The Cm object behind a foreign pointer, or null. The query's reference is given
// back at once; an object that it was the last one of is gone and gives null.
CmObject* cmObjectBehind(FUnknown* unknown, bool& isGone)
{
    isGone = false;
    void* found = nullptr;
    if (!unknown || unknown->queryInterface(FObject::iid(), &found) != kResultOk || !found) return nullptr;
    // The void pointer is read as an IDependent first and then adjusted to the FObject around it;
    // a direct cast would skip that adjustment.
    auto* framework = static_cast<FObject*>(static_cast<IDependent*>(found));
    // A count of 0 means the object has just been destroyed, so it must not be touched again, not
    // even for the type test below. In the other case the caller gets a pointer without a
    // reference of its own.
    if (framework->release() == 0)
    {
        isGone = true;
        return nullptr;
    }
    return framework->isTypeOf("CmObject", true) ? static_cast<CmObject*>(framework) : nullptr;
}

int32 compareTexts8(const char8* a, const char8* b, ConstString::CompareMode mode)
{
    return ConstString(a).compare(ConstString(b), mode);
}

int32 compareTexts16(const char16* a, const char16* b, ConstString::CompareMode mode)
{
    // Null counts as an empty text here, whereas compareNullableTexts sorts it apart.
    return ConstString(a ? a : u"").compare(ConstString(b ? b : u""), mode);
}

// An 8-bit text widened from the code page against a UTF-16 text, without regard to case.
int32 compareMixed(const char8* text8, const char16* text16, uint32 codePage)
{
    String wide(text8 ? text8 : "");
    wide.toWideString(codePage);
    return wide.compare(ConstString(text16 ? text16 : u""), ConstString::kCaseInsensitive);
}

// A null text sorts after every text.
template <class Char, class Compare>
int32 compareNullableTexts(const Char* a, const Char* b, Compare compareTexts)
{
    // Two nulls are equal, and a single null sorts even after the empty text. The comparer passed
    // in therefore never sees a null pointer.
    if (!a && !b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    return compareTexts(a, b);
}

} // namespace

MetaClass CmVariant::metaClassRecord("CmVariant", &createCmObject<CmVariant>, nullptr,
                                     &CmObject::metaClassRecord);

CmVariant::CmVariant(const CmVariant& other) : CmObject()
{
    assign(other);
}

CmVariant& CmVariant::operator=(const CmVariant& other)
{
    if (this != &other) assign(other);
    return *this;
}

bool CmVariant::isEqual(const CmObject* other) const
{
    if (!other) return false;
    if (!other->isTypeOf("CmVariant", true)) return other == this;
    return equals(*static_cast<const CmVariant*>(other));
}

int32 CmVariant::compare(const CmObject* other) const
{
    if (other && other->isTypeOf("CmVariant", true))
        return compareValue(*static_cast<const CmVariant*>(other));
    return CmObject::compare(other);
}

void CmVariant::clear()
{
    if (ownsValue())
    {
        // Both text kinds are freed through string8, as the members of value share their storage.
        // Borrowed values are merely forgotten.
        if (isText())
            std::free(const_cast<void*>(static_cast<const void*>(value.string8)));
        else if ((type & kObject) && value.object)
            value.object->release();
    }
    value.intValue = 0;
    type = kEmpty;
}

void CmVariant::assign(const CmVariant& source)
{
    if (this == &source) return;
    clear();
    // The kind goes in without the owner flag, which is added at the end once a text or an object
    // has been duplicated. Numbers, empty values and null pointers take the plain copy and return
    // unowned.
    type = source.getKind();
    const uint16 kind = source.getKind();
    if (kind == kString8 && source.value.string8)
        value.string8 = duplicate8(source.value.string8);
    else if (kind == kString16 && source.value.string16)
        value.string16 = duplicate16(source.value.string16);
    else if (kind == kObject && source.value.object)
        value.object = source.value.object->clone();
    else
    {
        value = source.value;
        return;
    }
    type |= kOwner;
}

void CmVariant::setInt(int64 number)
{
    // Clearing has to come before the type is overwritten: the assignment drops the owner flag,
    // and an owned text or object would then never be given back.
    clear();
    type = kInteger;
    value.intValue = number;
}

void CmVariant::setFloat(double number)
{
    clear();
    type = kFloat;
    value.floatValue = number;
}

void CmVariant::setString8(const char8* text, bool copy)
{
    clear();
    // Without copy the pointer is merely borrowed, so the caller must keep the text alive as long
    // as the variant uses it. A null text is stored unowned even when a copy is asked for.
    if (copy && text)
    {
        type = kString8 | kOwner;
        value.string8 = duplicate8(text);
    }
    else
    {
        type = kString8;
        value.string8 = text;
    }
}

void CmVariant::setString16(const char16* text, bool copy)
{
    clear();
    if (copy && text)
    {
        type = kString16 | kOwner;
        value.string16 = duplicate16(text);
    }
    else
    {
        type = kString16;
        value.string16 = text;
    }
}

void CmVariant::setObject(FUnknown* object)
{
    clear();
    type = kObject;
    if (!object) return;
    bool isGone = false;
    if (CmObject* cmObject = cmObjectBehind(object, isGone))
    {
        // A Cm object is borrowed: no reference is added, so someone else has to keep it alive.
        // fromFVariant adds one afterwards where it needs it.
        value.object = cmObject;
        return;
    }
    // The object died with the query's reference, so wrapping the pointer would touch freed
    // memory. The variant stays an object variant with a null pointer.
    if (isGone) return;
    // A foreign object is wrapped so that the variant can treat it as a CmObject. The wrapper is
    // new and therefore owned.
    value.object = new CmDelegatingUnknown(object, nullptr);
    type |= kOwner;
}

void CmVariant::takeCopy()
{
    // Comparing the whole type, not just the kind, leaves out texts that carry the owner flag
    // already; duplicating those would lose the first allocation.
    if (type == kString8 && value.string8)
        value.string8 = duplicate8(value.string8);
    else if (type == kString16 && value.string16)
        value.string16 = duplicate16(value.string16);
    else
        return;
    type |= kOwner;
}

void CmVariant::setOwnsValue(bool owns)
{
    // Just the flag changes; nothing is copied or referenced. After true, clear will free or
    // release the value, so a text must come from malloc and an object must have a reference to
    // spare. After false, giving it back is up to someone else.
    type = owns ? static_cast<uint16>(type | kOwner) : static_cast<uint16>(type & ~kOwner);
}

CmObject* CmVariant::getObject(const char8* typeName) const
{
    if (getKind() != kObject || !value.object || !value.object->isTypeOf(typeName, true)) return nullptr;
    return value.object;
}

bool CmVariant::getString(String& out) const
{
    switch (getKind())
    {
    case kString8:
        out.assign(value.string8 ? value.string8 : "");
        return true;
    case kString16:
        out.assign(value.string16 ? value.string16 : u"");
        return true;
    case kInteger:
        out.printf("%lld", static_cast<long long>(value.intValue));
        return true;
    case kFloat:
        // Two decimals, so 2.5 becomes "2.50" and further digits are lost.
        out.printf("%.2lf", value.floatValue);
        return true;
    case kObject:
        // The paths that return false leave out untouched.
        if (!value.object) return false;
        if (value.object->isTypeOf("CmString", true))
        {
            out.assign(static_cast<const String&>(*static_cast<const CmString*>(value.object)));
            return true;
        }
        if (value.object->isTypeOf("CmTime", true))
        {
            const auto* time = static_cast<const CmTime*>(value.object);
            String text, timeText;
            // The date and the time are fetched as separate texts, both in style 0, and joined
            // with a space.
            time->getDate().getText(text, 0);
            time->getText(timeText, 0);
            text.append(u" ").append(timeText);
            out = std::move(text);
            return true;
        }
        return false;
    default:
        return false;
    }
}

double CmVariant::getFloat() const
{
    double read = 0;
    switch (getKind())
    {
    case kFloat:
        return value.floatValue;
    case kInteger:
        return static_cast<double>(value.intValue);
    case kString8:
        return value.string8 ? leadingFloat(value.string8) : 0.0;
    case kString16:
        if (value.string16 && ConstString(value.string16).scanFloat(read, 0, true)) return read;
        return 0.0;
    // Empty variants and objects count as 0, which equals and compareValue rely on for mixed
    // kinds.
    default:
        return 0.0;
    }
}

int64 CmVariant::getInt() const
{
    int64 read = 0;
    switch (getKind())
    {
    case kInteger:
        return value.intValue;
    case kFloat:
        // 2.9 gives 2; integers are returned directly above, so they never lose digits by passing
        // through a double.
        return truncated(value.floatValue);
    case kString8:
        if (value.string8 && ConstString::scanInt64_8(value.string8, read, false)) return read;
        return 0;
    case kString16:
        if (value.string16 && ConstString(value.string16).scanInt64(read, 0, true)) return read;
        return 0;
    default:
        return 0;
    }
}

bool CmVariant::equals(const CmVariant& other) const
{
    const uint16 kind = getKind(), otherKind = other.getKind();
    // Tested first because getFloat gives 0 for an empty variant, which would otherwise equal the
    // integer 0 further down.
    if (kind == kEmpty || otherKind == kEmpty) return kind == otherKind;
    if (kind == otherKind)
    {
        switch (kind)
        {
        case kFloat:
            return value.floatValue == other.value.floatValue;
        case kString8:
            // A null text equals an empty one.
            return std::strcmp(value.string8 ? value.string8 : "",
                               other.value.string8 ? other.value.string8 : "") == 0;
        case kString16:
            return compareTexts16(value.string16, other.value.string16, ConstString::kCaseSensitive) == 0;
        case kObject:
            return value.object && other.value.object && value.object->isEqual(other.value.object);
        default:
            return value.intValue == other.value.intValue;
        }
    }
    // Texts of different widths are compared as texts, so "1.0" and u"1" differ although both read
    // as the number 1.
    if (isText() && other.isText())
    {
        String mine, theirs;
        getString(mine);
        other.getString(theirs);
        return mine.compare(theirs, ConstString::kCaseSensitive) == 0;
    }
    // What is left compares as numbers: the integer 3 equals the text "3.0". Integers beyond 2^53
    // can be rounded on the way, so 9007199254740993 equals the float 9007199254740992.
    return getFloat() == other.getFloat();
}

int32 CmVariant::compareValue(const CmVariant& other) const
{
    const uint16 kind = getKind();
    if (kind == other.getKind())
    {
        if (kind == kString8 && value.string8 && other.value.string8)
            return sign(std::strcmp(value.string8, other.value.string8));
        if (kind == kString16 && value.string16 && other.value.string16)
            return compareTexts16(value.string16, other.value.string16, ConstString::kCaseSensitive);
        if (kind == kObject && value.object && other.value.object)
            return value.object->compare(other.value.object);
        // Exactly, not through doubles, so that large distinct integers stay distinct.
        if (kind == kInteger) return threeWay(value.intValue, other.value.intValue);
    }
    else if (isText() && other.isText())
    {
        String mine, theirs;
        getString(mine);
        other.getString(theirs);
        return mine.compare(theirs, ConstString::kCaseSensitive);
    }
    // Reached by floats, by mixed kinds that are not both texts, and by pairs of one kind in which
    // a pointer is null. Null texts and objects count as 0 here.
    const double x = getFloat(), y = other.getFloat();
    if (x == y) return 0;
    return x > y ? 1 : -1;
}

FVariant CmVariant::toFVariant() const
{
    FVariant result;
    switch (getKind())
    {
    case kInteger:
        result.setInt(getInt());
        break;
    case kObject:
        if (value.object)
        {
            // The result is told that it owns the object, so it needs a reference besides the one
            // this variant may hold.
            value.object->addRef();
            result.setObject(value.object, true);
        }
        break;
    case kFloat:
        result.setFloat(getFloat());
        break;
    case kString8:
        result.setString8(value.string8);
        break;
    case kString16:
        result.setString16(value.string16);
        break;
    default:
        break;
    }
    return result;
}

void CmVariant::fromFVariant(const FVariant& variant, bool copy)
{
    // Clearing here also covers the default branch: a kind not listed leaves the variant empty.
    clear();
    switch (variant.getKind())
    {
    case FVariant::kInteger:
        setInt(variant.getInt());
        break;
    case FVariant::kFloat:
        setFloat(variant.getFloat());
        break;
    case FVariant::kString8:
        setString8(variant.getString8(), copy);
        break;
    case FVariant::kString16:
        setString16(variant.getString16(), copy);
        break;
    case FVariant::kObject:
        setObject(variant.getObject());
        // A wrapper made for a foreign object is owned already and needs no second reference.
        if (copy && value.object && !ownsValue() && variant.isOwner())
        {
            // setObject merely borrowed the Cm object. The added reference is the one that clear
            // will release, and it is taken just when the source owns its object too.
            value.object->addRef();
            type |= kOwner;
        }
        break;
    default:
        break;
    }
}

void CmVariant::assignTo(FVariant& variant) const
{
    // Read before the variant is cleared, since the flag describes the old content. It decides
    // whether the new content is handed over with ownership or as a plain pointer.
    const bool owning = variant.isOwner();
    variant.clear();
    switch (getKind())
    {
    case kInteger:
        variant.setInt(getInt());
        break;
    case kObject:
        // The reference is added for the target, which will own it; a null object is passed on
        // without ownership.
        if (value.object && owning) value.object->addRef();
        variant.setObject(value.object, owning && value.object);
        break;
    case kFloat:
        variant.setFloat(getFloat());
        break;
    case kString8:
        // An owning target adopts a duplicate made for it, so the two variants never free the same
        // memory.
        if (owning && value.string8)
            variant.adoptString8(duplicate8(value.string8));
        else
            variant.setString8(value.string8);
        break;
    case kString16:
        if (owning && value.string16)
            variant.adoptString16(duplicate16(value.string16));
        else
            variant.setString16(value.string16);
        break;
    default:
        break;
    }
}

int32 CmVariant::compareFVariants(const FVariant& a, const FVariant& b, bool mixText, uint32 codePage)
{
    const uint16 kindA = a.getKind(), kindB = b.getKind();
    if (mixText)
    {
        if (kindA == FVariant::kString8 && kindB == FVariant::kString16)
            return compareMixed(a.getString8(), b.getString16(), codePage);
        // The operands are swapped so that the 8-bit text is again the one widened, and the sign
        // is turned back to match the order of a and b.
        if (kindA == FVariant::kString16 && kindB == FVariant::kString8)
            return -compareMixed(b.getString8(), a.getString16(), codePage);
    }
    // Different kinds are ordered by the number of their kind, without conversion: an integer and
    // a float are never compared by value here, unlike in compareValue.
    if (kindB < kindA) return 1;
    if (kindA < kindB) return -1;
    switch (kindA)
    {
    case FVariant::kInteger:
        return threeWay(a.getInt(), b.getInt());
    case FVariant::kFloat:
        return threeWay(a.getFloat(), b.getFloat());
    case FVariant::kString8:
        // Case is ignored in this function, so "abc" and "ABC" give 0, while compareValue tells
        // them apart.
        return compareNullableTexts(a.getString8(), b.getString8(),
                                    [](const char8* x, const char8* y)
                                    { return compareTexts8(x, y, ConstString::kCaseInsensitive); });
    case FVariant::kString16:
        return compareNullableTexts(a.getString16(), b.getString16(),
                                    [](const char16* x, const char16* y)
                                    { return compareTexts16(x, y, ConstString::kCaseInsensitive); });
    case FVariant::kObject:
    {
        FUnknown* objectA = a.getObject();
        FUnknown* objectB = b.getObject();
        // The identity test comes first, so two null pointers are equal. A single null sorts
        // before any object, the reverse of the rule for texts.
        if (objectA == objectB) return 0;
        if (!objectB) return 1;
        if (!objectA) return -1;
        bool isGone = false;
        CmObject* cmA = cmObjectBehind(objectA, isGone);
        CmObject* cmB = cmObjectBehind(objectB, isGone);
        // Two different foreign objects both give null and so count as equal; a foreign object
        // sorts after a Cm object.
        if (cmA == cmB) return 0;
        if (!cmA) return 1;
        if (!cmB) return -1;
        return cmA->compare(cmB);
    }
    default:
        return 0;
    }
}

bool CmVariant::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    // The type is written with its owner flag, but restoreAttributes masks that out and settles
    // ownership by what it gets back.
    attributes->setInt("type", type);
    switch (getKind())
    {
    case kObject:
        attributes->setObject("obj", value.object, FAttributes::kBorrowed);
        break;
    case kFloat:
        attributes->setFloat("fValue", value.floatValue);
        break;
    case kString8:
        attributes->setText8("str", value.string8);
        break;
    case kString16:
        attributes->setUnicode("str", value.string16);
        break;
    default:
        // Integers and empty variants both end here; an empty one writes its zero, which restoring
        // does not read.
        attributes->setInt("lValue", value.intValue);
        break;
    }
    return true;
}

bool CmVariant::restoreAttributes(FAttributes* attributes)
{
    // Clearing first means that each failure below leaves an empty variant.
    clear();
    int64 stored = 0;
    if (!attributes || !attributes->getInt("type", stored)) return false;
    constexpr int64 kKnownBits = kInteger | kObject | kFloat | kString8 | kString16 | kOwner;
    auto kind = static_cast<uint16>(stored & ~kOwner);
    // Unknown bits are looked for in the full 64-bit number, as the narrowed kind has lost the
    // upper ones. The second test rejects combined kinds: 6 & 5 is 4, whereas a single bit such as
    // 4 & 3 gives 0, and so does 0 itself.
    if ((stored & ~kKnownBits) != 0 || (kind & (kind - 1)) != 0) return false;
    switch (kind)
    {
    case kEmpty:
        return true;
    case kObject:
        value.object = attributes->getObject("obj");
        // Marked as owned, so clear will release the restored object; a missing one leaves a null
        // object, and the call still succeeds.
        type = value.object ? uint16(kObject | kOwner) : uint16(kObject);
        return true;
    case kFloat:
        type = kFloat;
        attributes->getFloat("fValue", value.floatValue);
        return true;
    case kString8:
        type = kString8;
        value.string8 = attributes->getText8("str");
        // The pointer came from the attributes, so the variant makes its own copy. The type has to
        // be set before this call, because takeCopy picks the kind of text by it. A missing text
        // stays null and unowned.
        takeCopy();
        return true;
    case kString16:
        type = kString16;
        value.string16 = attributes->getUnicode("str");
        takeCopy();
        return true;
    default:
        type = kInteger;
        attributes->getInt("lValue", value.intValue);
        return true;
    }
}

} // namespace Quelmarsh
