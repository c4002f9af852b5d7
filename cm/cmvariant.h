#pragma once

#include "base/fvariant.h"
#include "cm/cmobject.h"

namespace Quelmarsh
{

class String;

namespace Binding
{
class Value;
}

// One value — an integer, a float, an 8-bit or UTF-16 text or a Cm object — and
// whether the variant owns it: an owned text is a C-heap block (freed with free, as
// FVariant's are), an owned object holds one reference; borrowed ones are left to the
// lender. Every setter drops an owned old value first.
//
// Value order and equality (equals, compareValue, and through them isEqual and
// compare) mix kinds: two texts of different widths compare as texts, any other pair
// of different kinds compares as numbers, so empty and integer 0 are unequal yet
// order alike. hash stays the identity hash and the binary archive stores nothing:
// callers that keep variants in sorted sets depend on neither.
class CmVariant : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(CmVariant, CmObject)

    // The type word: one kind bit and the owner bit. Not FVariant's bit values.
    enum Type : uint16
    {
        kEmpty = 0,
        kInteger = 0x01,
        kObject = 0x02,
        kFloat = 0x04,
        kString8 = 0x08,
        kString16 = 0x10,
        kOwner = 0x20,
    };

    CmVariant() = default;
    // Deep copies, as assign.
    CmVariant(const CmVariant& other);
    CmVariant& operator=(const CmVariant& other);
    ~CmVariant() override { clear(); }

    // For another variant equals, else identity.
    bool isEqual(const CmObject* other) const override;
    // For another variant compareValue, else by address.
    int32 compare(const CmObject* other) const override;
    CmVariant* clone() const override { return new CmVariant(*this); }
    // "type" (the whole type word), then by kind "obj" (borrowed), "fValue", "str" or
    // "lValue". Restoring refuses a type word with unknown bits or two kind bits,
    // takes 0 as empty and keeps the owner bit only beside a text or an object: a
    // restored text is an owned copy, a restored object holds a reference.
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;

    void clear();
    // A deep copy: texts are duplicated and objects cloned, both then owned; null
    // texts and objects stay null.
    void assign(const CmVariant& source);
    void setInt(int64 value);
    void setFloat(double value);
    // With copy (and a text) an owned duplicate, else the pointer is borrowed.
    void setString8(const char8* text, bool copy);
    void setString16(const char16* text, bool copy);
    // A Cm object is borrowed; any other object is wrapped in a delegating object
    // that the variant owns.
    void setObject(FUnknown* object);
    // A borrowed text becomes an owned duplicate.
    void takeCopy();
    void setOwnsValue(bool owns);

    uint16 getType() const { return type; }
    uint16 getKind() const { return static_cast<uint16>(type & ~kOwner); }
    bool ownsValue() const { return (type & kOwner) != 0; }
    // The raw text of that width, null for other kinds.
    const char8* getString8() const { return getKind() == kString8 ? value.string8 : nullptr; }
    const char16* getString16() const { return getKind() == kString16 ? value.string16 : nullptr; }
    // The object when it is of the named class (or derives from it), else null.
    CmObject* getObject(const char8* typeName) const;

    // The text form: texts as they are (null as empty), integers "%lld", floats with
    // two decimals, a CmString's text, a CmTime's date and time texts. False, and out
    // untouched, for anything else.
    bool getString(String& out) const;
    // Texts read from their start; UTF-16 text skips what does not read as a number
    // and takes a decimal comma. 0 when nothing reads.
    double getFloat() const;
    int64 getInt() const;
    bool equals(const CmVariant& other) const;
    int32 compareValue(const CmVariant& other) const;

    // An FVariant with this value: texts lent, an object with its own reference.
    FVariant toFVariant() const;
    // Takes the FVariant's value; with copy, texts are duplicated and a Cm object the
    // FVariant owned gets a reference of the variant's own.
    void fromFVariant(const FVariant& variant, bool copy);
    // Writes this value into the FVariant, dropping its owned old value: an owning
    // FVariant gets duplicates and references of its own, any other is lent them.
    void assignTo(FVariant& variant) const;
    // Writes this value into a bound value through its notifying setters: integers
    // and floats (truncated toward zero) as its integer, texts (8-bit ones widened)
    // and anything else (its text form, empty without one) as its text. Nothing for
    // a null value.
    void applyTo(Binding::Value* target) const;

    // Orders two FVariants: by kind first (empty, integer, float, 8-bit text, object,
    // UTF-16 text), then by value, texts without regard to case and a null text after
    // every other. With mixText an 8-bit and a UTF-16 text compare as texts, the 8-bit
    // one widened from the code page.
    static int32 compareFVariants(const FVariant& a, const FVariant& b, bool mixText, uint32 codePage);

private:
    bool isText() const { return (type & (kString8 | kString16)) != 0; }

    uint16 type = kEmpty;
    union
    {
        int64 intValue;
        double floatValue;
        const char8* string8;
        const char16* string16;
        CmObject* object;
    } value{0};
};

} // namespace Quelmarsh
