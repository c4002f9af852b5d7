#pragma once

#include "base/tarray.h"
#include "cm/cmarray.h"

#include <string>

namespace Quelmarsh
{

class FAttributes;

// A list value of an attribute-list entry, read item by item through a cursor: the
// index of the next item. A reader that reads to the end finds the cursor back at 0;
// the attribute list and the archives reset it before and after walking a list.
class FAttrList : public CmObject
{
public:
    QM_DECLARE_CLASS(FAttrList, CmObject)

    virtual uint32 count() const = 0;

    int32 cursor = 0;

protected:
    FAttrList() = default;
    FAttrList(const FAttrList& other) : CmObject(), cursor(other.cursor) {}
};

// Signed 64-bit integers.
class FIntList : public FAttrList
{
public:
    QM_DECLARE_CM_CLASS(FIntList, FAttrList)

    FIntList() = default;
    FIntList(const FIntList& other);

    FIntList* clone() const override { return new FIntList(*this); }
    uint32 count() const override { return uint32(items.total()); }

    TArray<int64> items;
};

class FFloatList : public FAttrList
{
public:
    QM_DECLARE_CM_CLASS(FFloatList, FAttrList)

    FFloatList() = default;
    FFloatList(const FFloatList& other);

    FFloatList* clone() const override { return new FFloatList(*this); }
    uint32 count() const override { return uint32(items.total()); }

    TArray<double> items;
};

// Terminated UTF-16 texts: the list's own heap copies (ownsStrings), or the callers'
// texts, which must outlive the list. One list never mixes the two. A clone always
// owns copies of its texts.
class FStringList : public FAttrList
{
public:
    QM_DECLARE_CM_CLASS(FStringList, FAttrList)

    explicit FStringList(bool ownsStrings = false) : ownsStrings(ownsStrings) {}
    FStringList(const FStringList& other);
    ~FStringList() override;

    FStringList* clone() const override { return new FStringList(*this); }
    uint32 count() const override { return uint32(items.total()); }

    // With copy a heap copy of the text goes in, else the pointer itself; setOwns
    // marks the list as one that owns its texts.
    void append(const char16* text, bool copy, bool setOwns);
    // The item at the cursor, the cursor advanced; at the end the cursor goes back to
    // 0 and the answer is false.
    bool readNext(std::u16string& out);
    // Replaces every borrowed text by a heap copy; nothing when it owns them already.
    void ownTexts();

    TArray<char16*> items;
    bool ownsStrings;
};

// Cm objects; an owning list holds one reference to each.
class FObjectList : public FAttrList
{
public:
    QM_DECLARE_CM_CLASS(FObjectList, FAttrList)

    explicit FObjectList(bool owning = false);
    FObjectList(const FObjectList& other) : FAttrList(other), items(other.items) {}

    FObjectList* clone() const override { return new FObjectList(*this); }
    uint32 count() const override { return uint32(items.getCount()); }
    bool isOwning() const { return items.getOwnership() == CmContainer::kOwned; }

    CmArray items;
};

// Nested attribute lists, always owned.
class FSubList : public FAttrList
{
public:
    QM_DECLARE_CM_CLASS(FSubList, FAttrList)

    FSubList();
    FSubList(const FSubList& other) : FAttrList(other), items(other.items) {}

    FSubList* clone() const override { return new FSubList(*this); }
    uint32 count() const override { return uint32(items.getCount()); }
    FAttributes* at(int32 index) const;

    CmArray items;
};

// A block of the caller's bytes, never owned: the caller keeps them alive while the
// list refers to them, and a clone points at the same bytes.
class FAttrBuffer : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(FAttrBuffer, CmObject)

    FAttrBuffer(const void* data = nullptr, uint32 size = 0) : data(data), size(size) {}

    FAttrBuffer* clone() const override { return new FAttrBuffer(data, size); }

    const void* data;
    uint32 size;
};

} // namespace Quelmarsh
