#pragma once

#include "base/fvariant.h"

namespace Quelmarsh
{
class IBStream;
}

namespace Quelmarsh::QmMedia
{

// The attribute set of one medium: values by 8-bit id, each with a 32-bit flag word,
// walked in byte order of the ids. Not the framework's attribute list interface.
// Values cross as FVariant; texts handed out point into the set and stay valid while
// the entry is unchanged, objects come with a reference the variant owns.
class IAttributes : public FUnknown
{
public:
    static constexpr FUID iid{0x254502B4, 0xEBEB4C39, 0xA9CA4BE3, 0x8E37338E};

    // Entry flags with a meaning of their own; the other bits are the callers'.
    enum EntryFlags : uint32
    {
        kTransient = 0x8,           // stored only when the set writes transient entries
        kRemoved = 0x20,            // the entry keeps its place but counts as absent
        kNeverStored = 0x80,        // never stored into an attribute list
        kStoreOwnedCopy = 1u << 30, // in a call: keep object values as owned copies; never stored
    };

    // True for an entry without the removed mark.
    virtual bool contains(const char8* id) = 0;
    // 0 and the value, or 1.
    virtual tresult get(const char8* id, FVariant& value) = 0;
    virtual tresult set(const char8* id, const FVariant& value, uint32 flags) = 0;
    // 0 when there was an entry, else 1.
    virtual tresult remove(const char8* id) = 0;
    // Entries with the removed mark included.
    virtual int32 count() = 0;
    virtual const char8* nameAt(int32 index) = 0;
    // The id of the entry at the index with its flags and, when asked, its value;
    // null (outputs untouched) when there is none, or when a value was asked and the
    // entry has none.
    virtual const char8* getAt(int32 index, uint32& flags, FVariant* value) = 0;
    virtual tresult getFlags(const char8* id, uint32& flags) = 0;
    // 1 when there is no entry.
    virtual tresult setFlags(const char8* id, uint32 flags) = 0;

protected:
    ~IAttributes() = default;
};

// An object that writes itself to a byte stream and reads itself back; 0 on success.
class IStreamable : public FUnknown
{
public:
    static constexpr FUID iid{0xF61AD41A, 0x7DDE4246, 0xB9D066B5, 0xC9F1A100};

    virtual tresult write(IBStream* stream) = 0;
    virtual tresult read(IBStream* stream) = 0;

protected:
    ~IStreamable() = default;
};

} // namespace Quelmarsh::QmMedia
