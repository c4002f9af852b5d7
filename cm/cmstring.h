#pragma once

#include "base/fstring.h"
#include "base/istring.h"
#include "cm/cmobject.h"

namespace Quelmarsh
{

class CmArray;
class CmContainer;

// The base library's String, usable as a base class.
using FString = String;

// A text as a Cm object, 8-bit or UTF-16: equal, ordered and hashed by its text
// (case-sensitive, across widths), stored in the binary string form, and handed to
// code that speaks IString or IStringResult. Asking for the other width converts
// the string in place.
class CmString : public CmObject, public FString, public IStringResult, public IString
{
public:
    QM_DECLARE_CM_CLASS(CmString, CmObject)

    CmString() = default;
    explicit CmString(const char8* text, int32 count = -1) : FString(text, count) {}
    explicit CmString(const char16* text, int32 count = -1) : FString(text, count) {}
    explicit CmString(const String& text) : FString(text) {}
    explicit CmString(const FVariant& variant) : FString(variant) {}

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;
    // Characters enter as signed bytes, or as unsigned UTF-16 units.
    int32 hash(uint32 bucketCount) const override;
    bool restore(FArchive* archive) override;
    bool store(FArchive* archive) override;
    // The text under "s" in its own width; restoring needs a text there.
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;
    CmString* clone() const override { return new CmString(static_cast<const String&>(*this)); }

    // The interface operations; the 8-bit and UTF-16 readers convert in place.
    void setText(const char8* text) override { assign(text); }
    void setText8(const char8* text) override { assign(text); }
    void setText16(const char16* text) override { assign(text); }
    const char8* getText8() override { return text8(); }
    const char16* getText16() override { return text16(); }
    void take(void* buffer, bool wide) override { String::take(buffer, wide); }
    bool isWideString() const override { return String::isWideString(); }

    // The IString class id creates a fresh empty string through the class factory.
    static MetaClass stringInterfaceRecord;
};

// One process-wide empty string for operations that answer an empty string.
extern FString emptyFString;

// Splits the text at each separator into new CmStrings added to the array, which is
// made to own them. Empty parts in the middle stay; an empty last part is left out
// with skipEmptyLast. With trim each part loses its surrounding white space.
// Answers the array's element count.
int32 splitText(const char16* text, CmArray& array, char16 separator, bool trim, bool skipEmptyLast);
// The same for 8-bit text into any container, whose ownership flag is left alone.
int32 splitText8(const char8* text, CmContainer& container, char8 separator, bool trim, bool skipEmptyLast);

} // namespace Quelmarsh
