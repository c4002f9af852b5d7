#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

class CmObject;

// A list of named values offered to components. Names are 8-bit texts compared
// exactly. The slot order is fixed: components call it through this table.
class IAttributeList : public FUnknown
{
public:
    // {EDCA8B46-F319-455E-A3CD-D58749D61124}
    static constexpr FUID iid{0xEDCA8B46, 0xF319455E, 0xA3CDD587, 0x49D61124};

    virtual bool setInt(const char8* name, int64 value) = 0;
    // 0 when absent.
    virtual int64 getInt(const char8* name) = 0;
    // False when absent, and out is left alone.
    virtual bool getInt(const char8* name, int64& out) = 0;
    virtual bool setFloat(const char8* name, double value) = 0;
    virtual double getFloat(const char8* name) = 0;
    virtual bool getFloat(const char8* name, double& out) = 0;
    // The text is copied.
    virtual bool setString16(const char8* name, const char16* text) = 0;
    // Null when absent; valid while the entry is unchanged.
    virtual const char16* getString16(const char8* name) = 0;
    virtual bool hasAttribute(const char8* name) = 0;
    virtual bool removeAttribute(const char8* name) = 0;
    virtual bool isEmpty() = 0;
    // Numbers and texts (as UTF-16) go to the target in name order; other values stay.
    virtual void copyTo(IAttributeList* target) = 0;

protected:
    ~IAttributeList() = default;
};

// The list with binary blocks and objects.
class IAttributeList2 : public IAttributeList
{
public:
    // {DCA7622B-3991-45C1-B90E-95A23D1AEE46}
    static constexpr FUID iid{0xDCA7622B, 0x399145C1, 0xB90E95A2, 0x3D1AEE46};

    // Copies the bytes; false without a name or bytes, or for size 0.
    virtual bool setBinary(const char8* name, const void* data, int32 size) = 0;
    // The bytes of a block stored under the name; every argument must be given.
    virtual bool getBinary(const char8* name, const void** data, int32* size) = 0;
    // The bytes of the block when it holds at least minimumSize of them, else null.
    virtual const void* getBinaryData(const char8* name, int32 minimumSize) = 0;
    // Null removes the entry. A Cm object is only pointed at (the caller keeps it
    // alive); any other object passes the caller's reference to the list.
    virtual bool setObject(const char8* name, FUnknown* object) = 0;
    // No reference added.
    virtual CmObject* getObject(const char8* name) = 0;

protected:
    ~IAttributeList2() = default;
};

} // namespace Quelmarsh
