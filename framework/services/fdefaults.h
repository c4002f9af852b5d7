#pragma once

#include "base/fstring.h"
#include "cm/cmobject.h"
#include "framework/services/attributeslot.h"

namespace Quelmarsh
{

// One settings group: a name, a version and its values, keyed by 8-bit texts. Two
// groups are equal when their names are, letter case aside. Stored as "Group" (the
// name), "Version" (when not 0) and "Values" (a nested list without transient and
// raw-pointer values). Used by one thread at a time.
class FDefaults : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(FDefaults, CmObject)

    explicit FDefaults(const char8* name = nullptr, int32 version = 0);
    FDefaults(const FDefaults& other);
    FDefaults& operator=(const FDefaults&) = delete;
    ~FDefaults() override;

    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;
    // Same name and version; values cloned except those marked not to be cloned.
    FDefaults* clone() const override { return new FDefaults(*this); }
    bool storeAttributes(FAttributes* attributes) override;
    // Always true.
    bool restoreAttributes(FAttributes* attributes) override;

    const char8* getName() const;
    int32 getVersion() const { return version; }
    void setVersion(int32 value) { version = value; }

    // Setters copy the value in and answer true; the IfMissing forms set only a key
    // that holds nothing and answer false otherwise.
    bool setInt(const char8* key, int32 value) { return setInt64(key, value); }
    bool setInt64(const char8* key, int64 value);
    bool setFloat(const char8* key, double value);
    bool setString8(const char8* key, const char8* text);
    bool setString16(const char8* key, const char16* text);
    bool setString(const char8* key, const char16* text) { return setString16(key, text); }
    bool setIntIfMissing(const char8* key, int32 value) { return !hasKey(key) && setInt(key, value); }
    bool setInt64IfMissing(const char8* key, int64 value) { return !hasKey(key) && setInt64(key, value); }
    bool setFloatIfMissing(const char8* key, double value) { return !hasKey(key) && setFloat(key, value); }
    bool setString8IfMissing(const char8* key, const char8* text)
    {
        return !hasKey(key) && setString8(key, text);
    }
    bool setString16IfMissing(const char8* key, const char16* text)
    {
        return !hasKey(key) && setString16(key, text);
    }
    bool setStringIfMissing(const char8* key, const char16* text) { return setString16IfMissing(key, text); }

    // 0 when absent.
    int64 getInt(const char8* key) const { return getInt64(key); }
    int64 getInt64(const char8* key) const;
    double getFloat(const char8* key) const;
    // False when absent, the out value untouched.
    bool getInt(const char8* key, int32& value) const;
    bool getInt64(const char8* key, int64& value) const;
    bool getFloat(const char8* key, double& value) const;
    // Null when absent.
    const char8* getString8(const char8* key) const;
    const char16* getString16(const char8* key) const;
    const char16* getString(const char8* key) const { return getString16(key); }

    // Adopts the caller's reference; null removes the key.
    bool setObject(const char8* key, CmObject* object);
    bool setInterface(const char8* key, FUnknown* unknown);
    // The object held (or an interface that is a Cm object), of that class when a
    // class name is given; the group keeps its reference.
    CmObject* getList(const char8* key, const char8* className = nullptr) const;
    // The pointer held by an object or interface value.
    FUnknown* getInterface(const char8* key) const;

    bool hasKey(const char8* key) const { return AttributeSlot::find(values, key) != nullptr; }
    bool removeKey(const char8* key) { return AttributeSlot::remove(values, key); }
    void removeAll() { AttributeSlot::release(values); }
    bool isEmpty() const;

private:
    String name;
    AttributeSlot::Slot values = nullptr;
    int32 version;
};

} // namespace Quelmarsh
