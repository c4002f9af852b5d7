#pragma once

#include "base/fuid.h"
#include "cm/cmobject.h"

namespace Quelmarsh
{

class String;

// A 16-byte id as a Cm object: equal to another CmUID with the same bytes (never to
// an object of another class), stored in binary archives as its 32 hex digits. Besides
// the hex form it has a 26-character short form over the digits 0-9 and A-V.
// Ordering and hashing stay the object's own (by address).
class CmUID : public CmObject, public FUID
{
public:
    QM_DECLARE_CM_CLASS(CmUID, CmObject)

    static constexpr int32 kShortLength = 26;

    CmUID() = default;
    CmUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4) : FUID(l1, l2, l3, l4) {}
    explicit CmUID(const FUID& id) : FUID(id) {}
    CmUID(const CmUID& other) : CmObject(), FUID(other) {}

    bool isEqual(const CmObject* other) const override;
    // The hex form in the binary string form.
    bool store(FArchive* archive) override;
    // Decodes what it reads as setFromHexText does; never fails.
    bool restore(FArchive* archive) override;
    // The hex form as UTF-16 text under "GUID"; restoring needs exactly 32 hex digits.
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;
    CmUID* clone() const override { return new CmUID(*this); }

    // 32 upper-case hex digits, bytes in memory order.
    void toString(String& result) const;
    using FUID::toString;
    void toShortString(String& result) const;
    // Reads the short form; a shorter text leaves the missing digits 0.
    void fromShortString(const char8* text);
    // Decodes up to 32 characters pair by pair into the leading bytes: 0-9, A-F and
    // a-f are digits, any other character counts as 0; an odd last character fills
    // the high half of its byte; bytes beyond the text keep their values.
    void setFromHexText(const char8* text);
};

} // namespace Quelmarsh
