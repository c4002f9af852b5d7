#pragma once

#include "base/funknown.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace Quelmarsh
{

// The framework's tagged value: one 16-bit type word and one 64-bit payload.
// With the owner flag a text is a C-heap block (freed with free) and an object
// holds one reference (released). Values cross module boundaries, so every
// operation lives in this header: a plug-in module needs no library to use one.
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

namespace FVariantDetail
{
template <class Char>
Char* duplicateText(const Char* text)
{
    size_t count = std::char_traits<Char>::length(text) + 1;
    auto* copy = static_cast<Char*>(std::malloc(count * sizeof(Char)));
    if (copy) std::memcpy(copy, text, count * sizeof(Char));
    return copy;
}
} // namespace FVariantDetail

inline FVariant::FVariant(const FVariant& other)
{
    copyFrom(other);
}

inline FVariant::FVariant(FVariant&& other) noexcept
    : type(std::exchange(other.type, kEmpty)), value(std::exchange(other.value, {0}))
{
}

inline FVariant& FVariant::operator=(const FVariant& other)
{
    if (this != &other)
    {
        clear();
        copyFrom(other);
    }
    return *this;
}

inline FVariant& FVariant::operator=(FVariant&& other) noexcept
{
    if (this != &other)
    {
        clear();
        type = std::exchange(other.type, kEmpty);
        value = std::exchange(other.value, {0});
    }
    return *this;
}

inline void FVariant::copyFrom(const FVariant& other)
{
    type = other.type;
    value = other.value;
    // A copy never shares ownership: texts are duplicated, objects get a reference.
    if ((type & kString8) && value.string8)
    {
        value.string8 = FVariantDetail::duplicateText(value.string8);
        type = value.string8 ? static_cast<uint16>(type | kOwner) : static_cast<uint16>(kEmpty);
    }
    else if ((type & kString16) && value.string16)
    {
        value.string16 = FVariantDetail::duplicateText(value.string16);
        type = value.string16 ? static_cast<uint16>(type | kOwner) : static_cast<uint16>(kEmpty);
    }
    else if ((type & kObject) && value.object)
    {
        value.object->addRef();
        type = static_cast<uint16>(type | kOwner);
    }
}

inline void FVariant::clear()
{
    if (type & kOwner)
    {
        if (type & (kString8 | kString16))
            std::free(const_cast<void*>(static_cast<const void*>(value.string8)));
        else if ((type & kObject) && value.object)
            value.object->release();
    }
    type = kEmpty;
    value.intValue = 0;
}

inline void FVariant::setInt(int64 newValue)
{
    clear();
    type = kInteger;
    value.intValue = newValue;
}

inline void FVariant::setFloat(double newValue)
{
    clear();
    type = kFloat;
    value.floatValue = newValue;
}

inline void FVariant::setString8(const char8* text)
{
    clear();
    type = kString8;
    value.string8 = text;
}

inline void FVariant::setString16(const char16* text)
{
    clear();
    type = kString16;
    value.string16 = text;
}

inline void FVariant::setObject(FUnknown* object, bool owner)
{
    clear();
    type = static_cast<uint16>(owner ? kObject | kOwner : kObject);
    value.object = object;
}

inline void FVariant::adoptString8(char8* text)
{
    clear();
    type = kString8 | kOwner;
    value.string8 = text;
}

inline void FVariant::adoptString16(char16* text)
{
    clear();
    type = kString16 | kOwner;
    value.string16 = text;
}

inline void FVariant::setOwner(bool owner)
{
    type = owner ? static_cast<uint16>(type | kOwner) : static_cast<uint16>(type & ~kOwner);
}

} // namespace Quelmarsh
