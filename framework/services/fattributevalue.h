#pragma once

#include "cm/cmobject.h"

namespace Quelmarsh
{

class CmString;

// One typed value (int64, double, 8-bit or UTF-16 text, Cm object, interface, raw
// pointer) with bits that say whether it holds a reference or a copy:
//   object or interface: kCounted takes a reference of its own, kOwned adopts the
//   reference it was given (a copy of the value then copies the object); neither is
//   an uncounted pointer the caller keeps alive;
//   text: owned (a CmString the value owns) or, with kCounted, lent (the caller's
//   characters, never copied or freed; they must outlive the value).
// The bits in kLastingFlags are set when the value is created or read and survive
// every setter; each setter replaces the kind and ownership bits. The getters convert
// texts to numbers and to the other width; a lent text they must convert becomes an
// owned copy first.
class FAttributeValue : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(FAttributeValue, CmObject)

    enum Flags : uint16
    {
        kInt = 0x0001,
        kObject = 0x0002,
        kFloat = 0x0004,
        kText = 0x0008,
        kCounted = 0x0010,
        kOwned = 0x0020,
        kTransient = 0x0040,
        kNotCloned = 0x0080,
        kInterface = 0x0100,
        kPointer = 0x0200,
        kWide = 0x0400,
        kFullObject = 0x0800,

        kKindFlags = kInt | kObject | kFloat | kText | kInterface | kPointer,
        kOwnershipFlags = kCounted | kOwned,
        kLastingFlags = kTransient | kNotCloned | kFullObject,
    };

    FAttributeValue() = default;
    // The copy holds a clone of an owned object, a copy of an owned interface (through
    // its copy interface, else a shared reference), a copy of an owned text, and
    // everything else as it is, taking a reference where the source had one.
    FAttributeValue(const FAttributeValue& other);
    FAttributeValue& operator=(const FAttributeValue&) = delete;
    ~FAttributeValue() override { clear(); }

    FAttributeValue* clone() const override { return new FAttributeValue(*this); }

    void setInt(int64 value);
    void setFloat(double value);
    void setPointer(void* pointer);
    // Copied into an owned CmString (reusing one the value owns) unless lent.
    void setString8(const char8* text, bool lent = false);
    void setString16(const char16* text, bool lent = false);
    // Ownership kCounted, kOwned or 0. The object already held changes nothing.
    void setObject(CmObject* object, uint16 ownership);
    void setInterface(FUnknown* unknown, uint16 ownership);
    // A lent text becomes an owned copy of the same width.
    void makeOwned();
    // Hands an object value and its reference to the caller and empties the value;
    // null for other kinds.
    CmObject* detachObject();
    // Releases what the value holds and empties it; the flags stay.
    void clear();

    int64 getInt64();
    double getFloat();
    const char8* getString8();
    const char16* getString16();
    const char16* getWideString() { return getString16(); }
    bool isWideString() const;
    void* getPointer() const { return kind() == kPointer ? value.pointer : nullptr; }
    // No reference added.
    CmObject* getObject() const
    {
        return kind() == kObject ? static_cast<CmObject*>(value.pointer) : nullptr;
    }
    FUnknown* getInterface() const
    {
        return kind() == kInterface ? static_cast<FUnknown*>(value.pointer) : nullptr;
    }
    uint16 getFlags() const { return flags; }
    uint16 kind() const { return flags & kKindFlags; }
    bool isLentText() const { return kind() == kText && (flags & kCounted); }

    // The flags (uint16), then the value: an object or an owned text as an object
    // record, an interface through its wrapper's form, a number in 64 bits. A lent
    // text, a raw pointer or an empty kind cannot be stored.
    bool store(FArchive* archive) override;
    // Reads into an empty value. An object or interface then holds the reference the
    // read made (kCounted when so stored, else kOwned) and a text is an owned CmString.
    // Flags that name no single kind are reported as kBadClassSize (-97).
    bool restore(FArchive* archive) override;

protected:
    explicit FAttributeValue(uint16 initialFlags) : flags(initialFlags) {}

private:
    union Value
    {
        int64 integer;
        double number;
        void* pointer;
    };

    CmString* ownedText() const;
    // The CmString behind an owned text or a CmString object, else null.
    CmString* textString() const;
    // Drops the old value and takes the new kind and ownership bits.
    void replace(uint16 newBits, Value newValue);
    static uint16 ownershipOf(uint16 bits);

    Value value{0};
    uint16 flags = 0;
};

} // namespace Quelmarsh
