#pragma once

#include "base/irational.h"
#include "cm/cmobject.h"

namespace Quelmarsh
{

class String;

// A fraction of two signed 64-bit integers, also offered as IRational; its texts
// read and write time signatures such as 3/4, with "C" as 4/4. The denominator is 1
// in a new fraction and 0 only when set or read so. Arithmetic wraps on overflow.
// Ordered by value (see compare), hashed by identity; the binary archive stores
// nothing of it.
class CmRational : public CmObject, public IRational
{
public:
    QM_DECLARE_CM_CLASS(CmRational, CmObject)

    enum Operation
    {
        kSum,
        kDifference,
        kProduct,
        kQuotient,
    };

    // 0/1.
    CmRational() = default;
    CmRational(const CmRational& other);
    // The reduced result of a op b.
    CmRational(const CmRational& a, Operation operation, const CmRational& b);

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // For another fraction equals, else identity.
    bool isEqual(const CmObject* other) const override;
    // For another fraction: by value; of equal values the greater denominator, then
    // the greater numerator, sorts after (2/4 after 1/2). Others by address.
    int32 compare(const CmObject* other) const override;
    CmRational* clone() const override { return new CmRational(*this); }
    // "Numerator" and "Denominator" as integers; restoring needs both.
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;

    void set(int64 newNumerator, int64 newDenominator) override;
    int64 getNumerator() const override { return numerator; }
    int64 getDenominator() const override { return denominator; }

    void assign(const CmRational& other) { set(other.numerator, other.denominator); }
    // Same numerator and same denominator, not reduced first.
    bool equals(const CmRational& other) const;
    int32 compareValue(const CmRational& other) const { return compare(&other); }
    void reduce();
    // Doubles both until the denominator reaches the target; a denominator of 0 or
    // less, or a doubling that would overflow, stops it.
    void expandTo(int64 target);

    // Of the absolute values; the other one when either is 0.
    static int64 gcd(int64 a, int64 b);
    // "3/4", or "-3/4" when the signs differ.
    static void toString(int64 numerator, int64 denominator, String& out);
    // Reads "n/d" (decimal commas and points allowed, numbers truncated, anything
    // before a number skipped), a lone number as n/1, "C" as 4/4, anything else as
    // 0/1. Neither reduced nor checked; always true.
    static bool fromString(const char16* text, int64& numerator, int64& denominator);
    // Repairs a time signature: a denominator of 0 becomes 1; then the first that
    // applies: a numerator of 0 becomes 1; with positive, a negative denominator
    // becomes 1, else a negative numerator becomes 1. Always true.
    static bool makeValid(int64& numerator, int64& denominator, bool positive);

    // The IRational class id creates a fraction 0/1 through the class factory.
    static MetaClass rationalInterfaceRecord;

private:
    int64 numerator = 0;
    int64 denominator = 1;
};

} // namespace Quelmarsh
