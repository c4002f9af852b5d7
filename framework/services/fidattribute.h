#pragma once

#include "framework/services/fattributevalue.h"

namespace Quelmarsh
{

// An attribute keyed by an 8-bit name: equal and ordered by the name's bytes
// (case-sensitive, upper case before lower case). The name is the attribute's own
// copy, except for a search key, which only points at the caller's text.
class FStringIDAttribute : public FAttributeValue
{
public:
    QM_DECLARE_CM_CLASS(FStringIDAttribute, FAttributeValue)

    // What creation asks of a new attribute: 1 transient, 2 not cloned, 8 stored in
    // full set the value's lasting flags; 4 tells the by-name setters to append
    // without looking for an attribute of the name, and is not kept.
    enum CreationFlags : int32
    {
        kCreateTransient = 1,
        kCreateNotCloned = 2,
        kCreateAppend = 4,
        kCreateFullObject = 8,
    };

    // Nameless until it is restored.
    FStringIDAttribute() = default;
    FStringIDAttribute(const char8* name, int32 creationFlags = 0, bool searchKey = false);
    FStringIDAttribute(const FStringIDAttribute& other);
    ~FStringIDAttribute() override;

    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;
    FStringIDAttribute* clone() const override { return new FStringIDAttribute(*this); }
    // The name in the 8-bit string form, then the value.
    bool store(FArchive* archive) override;
    bool restore(FArchive* archive) override;

    // Never null.
    const char8* getName() const { return name ? name : ""; }
    // Replaces the name by an own copy; for objects that restore themselves from a
    // list. The order of a container holding the attribute is the caller's to keep.
    void setName(const char8* text);

private:
    char8* name = nullptr;
    bool ownsName = true;
};

// An attribute keyed by a 32-bit number, ordered as unsigned.
class FIntIDAttribute : public FAttributeValue
{
public:
    QM_DECLARE_CM_CLASS(FIntIDAttribute, FAttributeValue)

    explicit FIntIDAttribute(uint32 id = 0) : id(id) {}
    FIntIDAttribute(const FIntIDAttribute& other) : FAttributeValue(other), id(other.id) {}

    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;
    FIntIDAttribute* clone() const override { return new FIntIDAttribute(*this); }
    // The id as uint32, then the value.
    bool store(FArchive* archive) override;
    bool restore(FArchive* archive) override;

    uint32 getId() const { return id; }
    void setId(uint32 newId) { id = newId; }

private:
    uint32 id;
};

} // namespace Quelmarsh
