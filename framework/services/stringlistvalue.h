#pragma once

#include "cm/cmlinkedlist.h"
#include "framework/services/intvalue.h"

namespace Quelmarsh
{
class CmString;
}

namespace Quelmarsh::Binding
{

// A choice from a list of texts: the integer value is the position of the chosen
// entry, the range spans the entries (0 to count - 1; -1 to -1 while the list is
// empty). Texts compare exactly, case-sensitive. Through IStringList components edit
// the list.
//
// The binary form holds the entries only; a restore appends them and never creates
// more entries than the archive really holds. The attribute form holds value, range
// and entries, the entries lent like a text value's text.
class StringListValue : public IntDefValue, public IStringList
{
public:
    QM_DECLARE_CLASS(Binding::StringListValue, Binding::IntDefValue)

    // Texts up to a null pointer (null for none); value, range and default -1, -1..-1
    // and 0 before the texts are added.
    explicit StringListValue(const char16* const* texts = nullptr);

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return IntDefValue::addRef(); }
    uint32 release() override { return IntDefValue::release(); }

    const MetaClass* getMetaClass() const override { return &metaClassRecord; }
    StringListValue* clone() const override { return new StringListValue(*this); }
    // The entry count, then each entry. Restoring stops at the first entry that fails
    // to read and then answers false.
    bool store(FArchive* archive) override;
    bool restore(FArchive* archive) override;
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;

    // The chosen entry's text, empty when nothing is chosen.
    void toString(String& out) override;
    // Chooses the first entry with exactly that text; any other text changes nothing.
    void fromString(const char16* text) override;

    void addString(const char16* text) override;
    // Before the first entry whose text sorts after it.
    virtual void addStringSorted(const char16* text);
    void addStrings(const char16* const* texts) override;
    bool setStringAt(int32 index, const char16* text) override;
    // The chosen entry stays chosen.
    virtual void addStringFirst(const char16* text);
    // Index 0 to count; the value is not moved.
    virtual bool insertStringAt(int32 index, const char16* text);
    void removeAllStrings() override;
    bool removeStringAt(int32 index) override;
    int32 getStringCount() override { return entries.getCount(); }
    const char16* getStringAt(int32 index) override;
    virtual void removeAllEntries() { removeAllStrings(); }
    virtual bool removeEntry(int32 index) { return removeStringAt(index); }
    bool containsString(const char16* text) override { return indexOfString(text) >= 0; }

    CmString* getEntryAt(int32 index) const;
    // -1 when no entry has the text.
    int32 indexOfString(const char16* text) const;
    // Chooses the entry (and tells the target) unless it is chosen already.
    void selectString(const char16* text);
    // Copies of the entries (clones when the container owns its elements).
    void copyEntriesTo(CmContainer& container) const;

    static MetaClass metaClassRecord;
    // The unnamed record of an empty list value; it creates the IValue2 face.
    static constexpr FUID kClassId{0x6BDC896E, 0x46091108, 0xBC8723E6, 0x377D0BAA};

protected:
    StringListValue(const StringListValue& other);

    // Positions count from the minimum: the entry at position p is entry p - min.
    CmString* entryAtPosition(int32 position) const;
    // The position of the first entry with the text, in min..max; -1 when none.
    int32 positionOfString(const char16* text) const;
    // 0..count - 1, then message 1.
    void spanEntries();

private:
    CmLinkedList entries;
};

} // namespace Quelmarsh::Binding
