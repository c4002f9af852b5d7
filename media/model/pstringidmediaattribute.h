#pragma once

#include "framework/services/fidattribute.h"
#include "media/model/classidentity.h"

namespace Quelmarsh
{
class FVariant;
}

namespace Quelmarsh::QmMedia
{

// One entry of an attribute set: an id-keyed value with the entry's flag word (see
// IAttributes::EntryFlags). Stored into an attribute list as "ID", "Type" (the value's
// kind bits), "Flags" and, by kind, "Long", "Object", "Float" or "String".
class PStringIDMediaAttribute : public FStringIDAttribute
{
public:
    QM_DECLARE_NAMED_CM_CLASS(PStringIDMediaAttribute, "QmMedia::PStringIDMediaAttribute", FStringIDAttribute)

    // The kind bits that the stored form and the value hand-out look at.
    static constexpr uint16 kStoredKindMask = 0x30F;

    PStringIDMediaAttribute() = default;
    PStringIDMediaAttribute(const char8* id, uint32 entryFlags)
        : FStringIDAttribute(id), entryFlags(entryFlags)
    {
    }
    // Same id and flags; the value copied as FAttributeValue copies: objects held as
    // owned copies cloned, shared ones shared.
    PStringIDMediaAttribute(const PStringIDMediaAttribute& other) = default;

    PStringIDMediaAttribute* clone() const override { return new PStringIDMediaAttribute(*this); }
    bool storeAttributes(FAttributes* list) override;
    // Reads the id, the flags and the value of its kind; an object comes back as an
    // owned copy. Other kinds get no value.
    bool restoreAttributes(FAttributes* list) override;

    uint32 getEntryFlags() const { return entryFlags; }
    void setEntryFlags(uint32 flags) { entryFlags = flags; }
    uint16 storedKind() const { return getFlags() & kStoredKindMask; }

    // Drops the value and leaves the entry without one.
    void emptyValue();
    // Writes the value into the variant (its owned content released first): numbers,
    // texts pointing into the entry, objects and interfaces as an object with a
    // reference the variant owns. False for an entry without a value.
    bool copyValueTo(FVariant& value);

private:
    uint32 entryFlags = 0;
};

} // namespace Quelmarsh::QmMedia
