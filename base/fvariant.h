#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// The framework's tagged value: one 16-bit type word and one 64-bit payload.
// With the owner flag a text is a C-heap block (freed with free) and an object
// holds one reference (released).
class FVariant
{
public:
    enum Type : uint16
    {
        kEmpty = 0,
        kInteger = 1 << 0,
        kFloat = 1 << 1,
        kString8 = 1 << 2,
        kObject = 1 << 3,
        kOwner = 1 << 4,
        kString16 = 1 << 5,
    };

    FVariant() = default;
    explicit FVariant(int64 value) { setInt(value); }
    explicit FVariant(double value) { setFloat(value); }
    explicit FVariant(const char8* text) { setString8(text); }
    explicit FVariant(const char16* text) { setString16(text); }
    // Without the owner flag the variant only points at the object.
    explicit FVariant(FUnknown* object, bool owner = false) { setObject(object, owner); }

    // A copy owns its own duplicate of a text and its own reference to an object.
    FVariant(const FVariant& other);
    FVariant(FVariant&& other) noexcept;
    FVariant& operator=(const FVariant& other);
    FVariant& operator=(FVariant&& other) noexcept;
    ~FVariant() { clear(); }

    // Frees what the variant owns and empties it.
    void clear();

    void setInt(int64 value);
    void setFloat(double value);
    // Points at the text without owning it.
    void setString8(const char8* text);
    void setString16(const char16* text);
    void setObject(FUnknown* object, bool owner = false);
    // Takes over a C-heap block; the variant frees it.
    void adoptString8(char8* text);
    void adoptString16(char16* text);

    uint16 getType() const { return type; }
    // The type without the owner flag.
    uint16 getKind() const { return static_cast<uint16>(type & ~kOwner); }
    bool isEmpty() const { return getKind() == kEmpty; }
    bool isOwner() const { return (type & kOwner) != 0; }
    // Clears or sets the owner flag; the caller takes or gives the responsibility.
    void setOwner(bool owner);

    int64 getInt() const { return (type & kInteger) ? value.intValue : 0; }
    double getFloat() const { return (type & kFloat) ? value.floatValue : 0.0; }
    const char8* getString8() const { return (type & kString8) ? value.string8 : nullptr; }
    const char16* getString16() const { return (type & kString16) ? value.string16 : nullptr; }
    FUnknown* getObject() const { return (type & kObject) ? value.object : nullptr; }

private:
    void copyFrom(const FVariant& other);

    uint16 type = kEmpty;
    union
    {
        int64 intValue;
        double floatValue;
        const char8* string8;
        const char16* string16;
        FUnknown* object;
    } value{0};
};

} // namespace Quelmarsh
