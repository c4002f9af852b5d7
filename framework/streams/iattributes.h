#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

class FVariant;

// A list of named values. Components call it through this slot order, so the
// order is fixed. Names are terminated 8-bit texts compared exactly; results are
// 0 for success and 1 for failure unless a count or size is answered.
class IAttributes : public FUnknown
{
public:
    static constexpr FUID iid{0xFA1E32F9, 0xCA6D46F5, 0xA982F956, 0xB1191B58};

    // Stores one value, replacing an entry of that name. The list may take over
    // an object the variant owns (the variant's owner flag is then cleared).
    virtual tresult setValue(const char8* name, FVariant& value) = 0;
    virtual tresult appendToList(const char8* name, FVariant& value) = 0;
    virtual tresult setBinary(const char8* name, const void* bytes, uint32 size, bool copy) = 0;
    // Fills the caller's variant; a text points into the list's storage.
    virtual tresult getValue(const char8* name, FVariant& value) = 0;
    virtual tresult nextFromList(const char8* name, FVariant& value) = 0;
    virtual int32 countListItems(const char8* name) = 0;
    virtual tresult rewindList(const char8* name) = 0;
    virtual tresult rewindAllLists() = 0;
    virtual tresult copyBinary(const char8* name, void* buffer, uint32 size) = 0;
    virtual uint32 binarySize(const char8* name) = 0;

protected:
    ~IAttributes() = default;
};

} // namespace Quelmarsh
