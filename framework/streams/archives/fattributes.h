#pragma once

#include "cm/cmobject.h"
#include "framework/streams/iarchiveerrorhandler.h"
#include "framework/streams/iattributes2.h"

#include <optional>
#include <string>
#include <string_view>

namespace Quelmarsh
{

class CmArray;
class CmHashTable;
class CmOrderedArray;
class FAttributeValue;
class FStringIDAttribute;
class FVariant;
class String;

// The ordered list of named, typed values through which persistent objects store
// and restore themselves, and a general keyed bag besides.
//
// Entries keep the order in which their names were first stored; storing under a
// name that is there replaces the value in place. Names are 8-bit texts compared
// byte for byte; every lookup finds the first entry of a name (a list read from a
// file may repeat one). Values are integers, floats, 8-bit or UTF-16 texts (owned
// copies, or lent pointers the caller keeps valid), objects held in one of three
// ownership modes, interfaces, and list values (see fattrlist.h). Object modes:
//   kBorrowed  the pointer only; the caller keeps the object alive;
//   kOwned     takes over the caller's reference; a copy of the list clones it;
//   kShared    adds a reference; a copy of the list shares the object.
// No operation fails loudly: a missing name, another kind or a failed class test
// answers false, null or 0 and leaves outputs as they were.
//
// The entries live in a reference-counted array that two lists can share (store
// into and restore from another list), so changes through either are seen by both.
// A list is used by one thread at a time, and so are lists that share an array.
class FAttributes : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(FAttributes, CmObject)

    enum Ownership : int32
    {
        kBorrowed = 0,
        kOwned = 1,
        kShared = 2,
    };

    // The name of the nested list the additional-attributes transfer uses by default.
    static constexpr const char8* kAdditionalAttributes = "Additional Attributes";

    FAttributes();
    // A list with its own array holding a copy of every entry of the other except
    // those marked not to be cloned: owned objects cloned, shared ones shared, lent
    // texts and borrowed objects as pointers, owned texts copied.
    FAttributes(const FAttributes& other);
    FAttributes& operator=(const FAttributes&) = delete;
    ~FAttributes() override;

    // The ids of IAttributes and IAttributes2 answer the interface part.
    tresult queryInterface(const FUID& interfaceId, void** object) override;
    FAttributes* clone() const override { return new FAttributes(*this); }
    // The object archive carries the list in its binary form.
    bool restore(FArchive* archive) override { return loadBinary(archive); }
    bool store(FArchive* archive) override { return saveBinary(archive); }
    // Makes the target hold this list's array (made when missing); true.
    bool storeAttributes(FAttributes* target) override;
    // Makes this list hold the source's array (made there when missing); true.
    bool restoreAttributes(FAttributes* source) override;

    // The interface part, which shares this object's reference count.
    IAttributes2* asInterface() { return &face; }
    // The list behind an attribute-list interface, or null; no reference added.
    static FAttributes* fromInterface(FUnknown* unknown);

    // --- Lookup and storing --------------------------------------------------------
    // Creation flags are those of FStringIDAttribute: 1 transient, 2 not cloned,
    // 8 stored in full; 4 appends without looking the name up.
    FStringIDAttribute* findValue(const char8* name) const;
    // -1 when absent.
    int32 indexOf(const char8* name) const;
    bool storeValue(const char8* name, int64 value, int32 creationFlags = 0);
    bool storeFloatValue(const char8* name, int32 creationFlags, double value);
    bool storeText8Value(const char8* name, const char8* text, bool lend, int32 creationFlags = 0);
    bool storeWideTextValue(const char8* name, const char16* text, bool lend, int32 creationFlags = 0);
    // A null object removes the first entry of the name (unless appending) and stores
    // nothing.
    bool storeObjectValue(const char8* name, CmObject* object, int32 ownership, int32 creationFlags = 0);

    // --- Numbers ---------------------------------------------------------------------
    bool setInt(const char8* name, int64 value) { return storeValue(name, value); }
    // An integer, a float truncated toward zero, or the first number found in a text.
    bool getInt(const char8* name, int64& out) const;
    bool getInt8(const char8* name, int8& out) const { return getNarrow(name, out); }
    bool getUInt8(const char8* name, uint8& out) const { return getNarrow(name, out); }
    bool getInt16(const char8* name, int16& out) const { return getNarrow(name, out); }
    bool getUInt16(const char8* name, uint16& out) const { return getNarrow(name, out); }
    bool getInt32(const char8* name, int32& out) const { return getNarrow(name, out); }
    bool getUInt32(const char8* name, uint32& out) const { return getNarrow(name, out); }
    bool getInt64(const char8* name, int64& out) const { return getInt(name, out); }
    bool getUInt64(const char8* name, uint64& out) const { return getNarrow(name, out); }
    // True for a number above 0.
    bool getBool(const char8* name, bool& out) const;
    int64 getIntValue(const char8* name) const;
    bool setFloat(const char8* name, double value) { return storeFloatValue(name, 0, value); }
    // An integer converted, a float, or the first number found in a text (a decimal
    // comma counts as a point).
    bool getFloat(const char8* name, double& out) const;
    bool getFloat(const char8* name, float& out) const;
    double getFloatValue(const char8* name) const;

    // --- Texts -----------------------------------------------------------------------
    // In the width the string holds; without copy the list points at the string's
    // buffer, which must outlive the entry.
    bool setString(const char8* name, const String& text, bool copy);
    bool setString(const char8* name, const std::string& text);
    bool setString(const char8* name, const std::u16string& text);
    // A null text removes the first entry of the name and answers false.
    bool setText8(const char8* name, const char8* text, bool copy = true);
    bool setUnicode(const char8* name, const char16* text, bool copy = true);
    bool setWideText(const char8* name, const char16* text, bool copy = true)
    {
        return setUnicode(name, text, copy);
    }
    // Text entries only, in their stored width.
    bool getString(const char8* name, String& out) const;
    // Text entries of exactly that width only.
    bool getString(const char8* name, std::string& out) const;
    bool getString(const char8* name, std::u16string& out) const;
    // The value's text in that width (converting, as the value's getters do; a
    // CmString object answers with its text), or null. Valid until the entry changes.
    const char8* getText8(const char8* name) const;
    const char16* getUnicode(const char8* name) const;
    const char16* getWideText(const char8* name) const { return getUnicode(name); }
    std::optional<std::string_view> getText8View(const char8* name) const;
    std::optional<std::u16string_view> getWideTextView(const char8* name) const;

    // --- Binary blocks -------------------------------------------------------------------
    // With copy a CmBuffer holding a copy, else an FAttrBuffer pointing at the caller's
    // bytes; stored owned, replacing any value of the name.
    virtual bool setBinary(const char8* name, const void* data, uint32 size, bool copy);
    // Of an FMemoryStream, a CmBuffer or an FAttrBuffer; null or 0 for anything else.
    const void* getBinaryData(const char8* name) const;
    uint32 getBinarySize(const char8* name) const;
    // Copies the first size bytes when the block holds at least that many.
    bool getBinary(const char8* name, void* destination, uint32 size) const;

    // --- Objects and nested lists ----------------------------------------------------------
    // A null object changes nothing (true).
    bool setObject(const char8* name, CmObject* object, int32 ownership);
    // A null object removes the first entry of the name.
    bool assignObject(const char8* name, CmObject* object, int32 ownership);
    // The entry's object (a proxy replaced by its live object), of that class or a
    // derived one when a class name is given; the caller gets a reference.
    CmObject* getObject(const char8* name, const char8* className = nullptr) const;
    // The stored attributes of a proxy entry; no reference added.
    FAttributes* getInstanceAttributes(const char8* name) const;
    // A nested list entry (a proxy is not unwrapped); no reference added.
    FAttributes* getAttributes(const char8* name) const;
    // The object's stored attributes as an owned nested list; the store's result.
    bool storeObject(const char8* name, CmObject* object);
    // Restores the object from the nested list of the name; false without one.
    bool restoreObject(const char8* name, CmObject* object) const;

    // --- The whole list --------------------------------------------------------------------
    bool contains(const char8* name) const { return findValue(name) != nullptr; }
    bool remove(const char8* name);
    bool removeAll();
    // The binary form through an object archive's stream; the archive resolves the
    // objects of older documents.
    bool loadBinary(FArchive* archive);
    bool saveBinary(FArchive* archive);
    // Replaces every live object by a proxy (the first meeting of an object by an
    // instance holding what it stores, later ones by references), every lent text by
    // a copy, every lending string list by an owning one and every FAttrBuffer by a
    // memory stream holding a copy of its bytes, recursing into nested lists. False
    // when an object refuses to store itself; the entries before it stay converted.
    bool makeSelfContained();
    // The same with the caller's object table (hashArchiveObject, retaining).
    bool makeSelfContained(CmHashTable& table);
    // The nested list found by a path of names separated by "|"; no reference added.
    FAttributes* findAttributes(const char8* path) const;
    // The leaf value found by the path, put into the variant (texts lent).
    bool getValueByPath(const char8* path, FVariant& out) const;

    // The values of a name-keyed attribute slot as one nested list (borrowing their
    // objects and texts), stored owned under the list name (kAdditionalAttributes for
    // null). Raw pointers and transient values stay out.
    bool storeAdditionalAttributes(CmOrderedArray* source, const char8* listName = nullptr);
    // Sets the values of that nested list into the slot (copies, objects owned); with
    // onlyMissing names the slot holds are skipped. False without the nested list.
    bool restoreAdditionalAttributes(CmOrderedArray*& target, const char8* listName = nullptr,
                                     bool onlyMissing = false) const;
    // The same for number-keyed slots (FIntIDAttribute); see the source for the names.
    bool storeAdditionalAttributesById(CmOrderedArray* source, const char8* listName = nullptr);
    bool restoreAdditionalAttributesById(CmOrderedArray*& target, const char8* listName = nullptr,
                                         bool onlyMissing = false) const;

    // --- List values (see fattrlist.h) -------------------------------------------------------
    // An add makes the list when the entry is missing or holds anything else (in place).
    bool appendToIntList(const char8* name, int64 value);
    // The item at the cursor, the cursor advanced; at the end the cursor goes back to 0
    // and the answer is false.
    bool getNextListInt(const char8* name, int64& out);
    bool getNextListInt(const char8* name, int32& out);
    bool getNextListInt(const char8* name, int16& out);
    bool appendToFloatList(const char8* name, double value);
    bool getNextListFloat(const char8* name, double& out);
    // Refused for a null text and for a list whose text ownership differs from copy.
    bool appendToStringList(const char8* name, const char16* text, bool copy = true);
    // Converted to UTF-16 from the process code page into an owning list; refused for
    // a null text and a list that lends.
    bool appendText8(const char8* name, const char8* text);
    bool getNextListString(const char8* name, String& out);
    bool getNextListString(const char8* name, std::u16string& out);
    // Refused when an existing list owns exactly when owned is not set.
    bool addToObjectList(const char8* name, CmObject* object, bool owned);
    // The next object (a proxy replaced by its live object) with a reference for the
    // caller; a null item or a failed class test gives null with the cursor advanced.
    CmObject* getNextListObject(const char8* name, const char8* className = nullptr);
    // The stored attributes of the first proxy item (of that class when given); the
    // cursor stays just after it. No reference added.
    FAttributes* findInstanceAttributes(const char8* name, const char8* className = nullptr);
    // Takes over the caller's reference.
    bool addToSubList(const char8* name, FAttributes* list);
    // The caller gets a reference.
    FAttributes* getNextSubList(const char8* name);
    bool restoreFromSubList(const char8* name, CmObject* object);
    // The object's stored attributes as the next nested list, made self-contained
    // first when convert is set; the store's result.
    bool addStoredObjectToSubList(const char8* name, CmObject* object, bool convert);
    // 0 when there is no list of the name.
    uint32 listCount(const char8* name) const;
    bool rewindListCursor(const char8* name);
    // Puts every cursor in the tree back to 0.
    void clearLists();

    // --- The component face (codes: 0 success, 1 failure) -------------------------------------
    // Texts are copied; a null text or object removes the entry and answers 1. A Cm
    // object the variant owns is taken over (the owner flag cleared), one it lends is
    // held uncounted; any other object is held through a wrapper the list owns.
    virtual tresult setValue(const char8* name, FVariant& value);
    // Texts point into the list; an object is lent (a proxy replaced by its object).
    virtual tresult getValue(const char8* name, FVariant& value);
    virtual tresult appendToList(const char8* name, FVariant& value);
    // Integers, floats and texts of a list, nested lists (owned, a reference added),
    // and the objects of an object list: lent, except a CmString, whose text comes as
    // an owned copy. The reference that reading the object list adds is given back.
    virtual tresult nextFromList(const char8* name, FVariant& value);
    virtual int32 countListItems(const char8* name) { return int32(listCount(name)); }
    virtual tresult rewindList(const char8* name)
    {
        return rewindListCursor(name) ? kResultOk : kResultFalse;
    }
    virtual tresult rewindAllLists();
    virtual tresult copyBinary(const char8* name, void* buffer, uint32 size);
    virtual uint32 binarySize(const char8* name) { return getBinarySize(name); }
    virtual int32 countValues();
    virtual const char8* nameAt(int32 index);

    // The entries themselves, for the archives; null while the list is empty.
    CmArray* getValues() const { return values; }
    int32 count() const;
    FStringIDAttribute* entryAt(int32 index) const;

    // --- Load errors -----------------------------------------------------------------------------
    // The process-wide handler the readers tell of what they could not load; null by
    // default. Not locked: set it around a load on the thread that loads.
    static IArchiveErrorHandler* getLoadErrorHandler();
    static void setLoadErrorHandler(IArchiveErrorHandler* handler);
    static void reportLoadError(int32 code, const char8* text);

    // The object of an entry: an object value, or an interface value answering a live
    // Cm object. No reference added.
    static CmObject* objectOf(const FAttributeValue* value);
    // The Cm object behind an interface when it is still alive once the query's
    // reference is given back; no reference added.
    static CmObject* cmObjectBehind(FUnknown* unknown);

private:
    // Forwards the component interface to the list.
    class Face : public IAttributes2
    {
    public:
        explicit Face(FAttributes& owner) : owner(owner) {}
        tresult queryInterface(const FUID& interfaceId, void** object) override
        {
            return owner.queryInterface(interfaceId, object);
        }
        uint32 addRef() override { return owner.addRef(); }
        uint32 release() override { return owner.release(); }
        tresult setValue(const char8* name, FVariant& value) override { return owner.setValue(name, value); }
        tresult appendToList(const char8* name, FVariant& value) override
        {
            return owner.appendToList(name, value);
        }
        tresult setBinary(const char8* name, const void* bytes, uint32 size, bool copy) override
        {
            return owner.setBinary(name, bytes, size, copy) ? kResultOk : kResultFalse;
        }
        tresult getValue(const char8* name, FVariant& value) override { return owner.getValue(name, value); }
        tresult nextFromList(const char8* name, FVariant& value) override
        {
            return owner.nextFromList(name, value);
        }
        int32 countListItems(const char8* name) override { return owner.countListItems(name); }
        tresult rewindList(const char8* name) override { return owner.rewindList(name); }
        tresult rewindAllLists() override { return owner.rewindAllLists(); }
        tresult copyBinary(const char8* name, void* buffer, uint32 size) override
        {
            return owner.copyBinary(name, buffer, size);
        }
        uint32 binarySize(const char8* name) override { return owner.binarySize(name); }
        int32 countValues() override { return owner.countValues(); }
        const char8* nameAt(int32 index) override { return owner.nameAt(index); }

    private:
        FAttributes& owner;
    };

    template <class T>
    bool getNarrow(const char8* name, T& out) const
    {
        int64 value = 0;
        if (!getInt(name, value)) return false;
        out = static_cast<T>(value);
        return true;
    }

    // The entry a store writes to: the first of the name, or a new one at the end.
    FStringIDAttribute* entryFor(const char8* name, int32 creationFlags);
    CmArray& ensureValues();
    // The entry's object when it is of the class (or derives from it); no reference.
    CmObject* objectNamed(const char8* name, const char8* className) const;
    template <class List>
    List* listNamed(const char8* name) const;
    // The list of that class under the name, made (owned, in place) when missing.
    template <class List, class... Args>
    List* listFor(const char8* name, Args... constructorArguments);

    CmArray* values = nullptr;
    Face face{*this};
};

// Installs a load-error handler for as long as it lives, then puts back the one
// that was there.
class AttributeErrorScope
{
public:
    explicit AttributeErrorScope(IArchiveErrorHandler* handler);
    ~AttributeErrorScope();
    AttributeErrorScope(const AttributeErrorScope&) = delete;
    AttributeErrorScope& operator=(const AttributeErrorScope&) = delete;

private:
    IArchiveErrorHandler* previous;
};

// Frees what the variant owns, then lends it the object (type exactly kObject).
void assignVariantObject(FVariant& variant, FUnknown* object);

} // namespace Quelmarsh
