#pragma once

#include "cm/cmobject.h"
#include "media/model/classidentity.h"
#include "media/model/iattributes.h"

namespace Quelmarsh::QmMedia
{

class POrderedArray;
class PStringIDMediaAttribute;

// The attribute set of one medium: entries sorted by id bytes, each a value with a
// flag word (IAttributes::EntryFlags), in an array made on the first insertion. A set
// stores itself into an attribute list (the object list "PAttr" of its entries) and
// writes itself to a byte stream in the binary attribute-list form. Not locked: one
// thread at a time.
class PAttributes : public CmObject, public IAttributes, public IStreamable
{
public:
    QM_DECLARE_NAMED_CM_CLASS(PAttributes, "QmMedia::PAttributes", CmObject)

    // Behaviour switches of a set; 0 for a new one.
    enum SetFlags : uint32
    {
        kKeepEmptyValues = 0x1, // an empty value empties the entry instead of removing it
        kShareObjects = 0x2,    // objects are kept as shared references unless a call asks for a copy
        kRemoveForReal = 0x4,   // remove deletes the entry instead of marking it removed
        kWriteTransient = 0x8,  // entries flagged transient are stored too
    };

    PAttributes() = default;
    // Same set flags and a copy of every entry.
    PAttributes(const PAttributes& other);
    PAttributes& operator=(const PAttributes&) = delete;
    ~PAttributes() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // 0 for this set and for an equal one; 1 for objects of other classes; otherwise
    // by address, the lower one answering 1.
    int32 compare(const CmObject* other) const override;
    PAttributes* clone() const override { return new PAttributes(*this); }
    // Through a temporary attribute list in the archive's binary form.
    bool restore(FArchive* archive) override;
    bool store(FArchive* archive) override;
    bool storeAttributes(FAttributes* list) override;
    bool restoreAttributes(FAttributes* list) override;

    // --- IAttributes ---
    bool contains(const char8* id) override;
    tresult get(const char8* id, FVariant& value) override;
    tresult set(const char8* id, const FVariant& value, uint32 flags) override;
    tresult remove(const char8* id) override;
    int32 count() override;
    const char8* nameAt(int32 index) override;
    const char8* getAt(int32 index, uint32& flags, FVariant* value) override;
    tresult getFlags(const char8* id, uint32& flags) override;
    tresult setFlags(const char8* id, uint32 flags) override;

    // --- IStreamable: the binary attribute-list form of a list holding this set ---
    // Transient entries are written whatever the set flags say.
    tresult write(IBStream* stream) override;
    // Takes the entries of the set the stream holds; the set flags stay.
    tresult read(IBStream* stream) override;

    uint32 getSetFlags() const { return behaviour; }
    void setSetFlags(uint32 flags) { behaviour = flags; }

    // Equal when every entry with a value of either set has an equal value in the other.
    bool hasEqualValues(PAttributes& other);

    // The set behind an IAttributes pointer, or null; no reference added.
    static PAttributes* fromInterface(IAttributes* attributes);

    // The class record that makes an empty set for the IAttributes id.
    static MetaClass interfaceRecord;

private:
    POrderedArray& ensureEntries();
    void storeObject(PStringIDMediaAttribute& entry, const FVariant& value, uint32 flags);
    // Every entry of this set that has a value is found equal in the other.
    bool valuesFoundIn(IAttributes& other);

    POrderedArray* entries = nullptr;
    // The set flags (SetFlags).
    uint32 behaviour = 0;
};

} // namespace Quelmarsh::QmMedia
