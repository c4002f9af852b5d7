/*
 * Implements fraction arithmetic, ordering, text conversion and attribute storage on two int64
 * fields. The operator constructor computes with wrapping helpers and then reduces, while set,
 * fromString and restoreAttributes take values as they come. Zero or negative denominators can
 * therefore reach compare, reduce and expandTo, which have to cope with them. Signs stay on the
 * field they were given to; only toString merges them.
 */
#include "cm/cmrational.h"
#include "framework/streams/archives/fattributes.h"

#include "base/fstring.h"
#include "cm/decimalcomma.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace Quelmarsh
{

namespace
{

FUnknown* createRationalInterface()
{
    // CmRational reaches FUnknown through both of its bases, so the cast settles which of the two
    // pointers is handed out.
    return static_cast<IRational*>(new CmRational);
}

uint64 magnitude(int64 value)
{
    // Negating in uint64 also works for the smallest int64, whose magnitude 2^63 does not fit a
    // signed value.
    return value < 0 ? 0 - static_cast<uint64>(value) : static_cast<uint64>(value);
}

uint64 gcdOfMagnitudes(uint64 a, uint64 b)
{
    // Euclid's algorithm: 12 and 18 become 18 and 12, then 12 and 6, then 6 and 0, giving 6. If
    // one value is 0 the other comes back, and two zeros give 0.
    while (b != 0)
    {
        uint64 rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

// Truncating division by a divisor of at least 2, also for the smallest int64.
int64 divideBy(int64 value, uint64 divisor)
{
    // With a divisor of at least 2 the quotient is at most 2^62, so the cast and the negation
    // below cannot overflow.
    uint64 quotient = magnitude(value) / divisor;
    return value < 0 ? -static_cast<int64>(quotient) : static_cast<int64>(quotient);
}

// Products and sums wrap instead of overflowing.
int64 times(int64 a, int64 b)
{
    // Signed overflow is undefined in C++, while unsigned arithmetic wraps by definition, hence
    // the detour.
    return static_cast<int64>(static_cast<uint64>(a) * static_cast<uint64>(b));
}

int64 plus(int64 a, int64 b)
{
    return static_cast<int64>(static_cast<uint64>(a) + static_cast<uint64>(b));
}

int64 minus(int64 a, int64 b)
{
    return static_cast<int64>(static_cast<uint64>(a) - static_cast<uint64>(b));
}

// A number read from text, truncated toward zero; NaN reads as 0 and values beyond
// the range as its ends.
int64 truncated(double value)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (std::isnan(value)) return 0;
    // Casting a double outside the int64 range is undefined, so the ends are handled first. The
    // test includes 2^63 itself, which is one more than the largest int64.
    if (value >= kLimit) return std::numeric_limits<int64>::max();
    if (value <= -kLimit) return std::numeric_limits<int64>::min();
    return static_cast<int64>(value);
}

// The first number in the text, scanning forward; false when there is none.
bool readNumber(const String& text, int64& number)
{
    double value = 0;
    if (!text.scanFloat(value, 0, true)) return false;
    number = truncated(value);
    return true;
}

} // namespace

MetaClass CmRational::metaClassRecord("CmRational", &createCmObject<CmRational>, nullptr,
                                      &CmObject::metaClassRecord);
// This record carries an interface id in place of a class name, and its creator returns the
// IRational side of the object.
MetaClass CmRational::rationalInterfaceRecord(nullptr, &createRationalInterface, &IRational::iid);

CmRational::CmRational(const CmRational& other)
    : CmObject(other), IRational(), numerator(other.numerator), denominator(other.denominator)
{
}

CmRational::CmRational(const CmRational& a, Operation operation, const CmRational& b)
{
    const int64 p = a.numerator, q = a.denominator, r = b.numerator, s = b.denominator;
    switch (operation)
    {
    case kSum:
        // Equal denominators are kept, which avoids products that might wrap. Otherwise
        // cross-multiply: 1/6 + 1/3 gives 9/18, which reduce turns into 1/2.
        numerator = q == s ? plus(p, r) : plus(times(p, s), times(r, q));
        denominator = q == s ? q : times(q, s);
        break;
    case kDifference:
        numerator = q == s ? minus(p, r) : minus(times(p, s), times(r, q));
        denominator = q == s ? q : times(q, s);
        break;
    case kProduct:
        numerator = times(p, r);
        denominator = times(q, s);
        break;
    case kQuotient:
        // Multiplies by the reciprocal, so dividing by a fraction with numerator 0 yields
        // denominator 0, and a negative divisor moves its sign into the denominator.
        numerator = times(p, s);
        denominator = times(q, r);
        break;
    }
    reduce();
}

tresult CmRational::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IRational::iid)
    {
        // The caller receives a reference of its own and must release it.
        addRef();
        *object = static_cast<IRational*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

void CmRational::set(int64 newNumerator, int64 newDenominator)
{
    numerator = newNumerator;
    denominator = newDenominator;
}

bool CmRational::equals(const CmRational& other) const
{
    return numerator == other.numerator && denominator == other.denominator;
}

bool CmRational::isEqual(const CmObject* other) const
{
    if (!other || !other->isTypeOf("CmRational", true)) return CmObject::isEqual(other);
    return equals(*static_cast<const CmRational*>(other));
}

int32 CmRational::compare(const CmObject* other) const
{
    if (!other || !other->isTypeOf("CmRational", true)) return CmObject::compare(other);
    const auto& that = *static_cast<const CmRational*>(other);
    if (equals(that)) return 0;
    // A denominator of 0 gives infinities or NaN; NaN counts as different.
    double x = static_cast<double>(numerator) / static_cast<double>(denominator);
    double y = static_cast<double>(that.numerator) / static_cast<double>(that.denominator);
    if (x != y) return x > y ? 1 : -1;
    // Reached when both quotients are the same double although the fractions differ. 1/0 and 2/0
    // are both infinite and share a denominator, so the numerator decides; 1/2 and 2/4 go on to
    // the denominators.
    if (denominator == that.denominator) return numerator > that.numerator ? 1 : -1;
    return denominator > that.denominator ? 1 : -1;
}

int64 CmRational::gcd(int64 a, int64 b)
{
    return static_cast<int64>(gcdOfMagnitudes(magnitude(a), magnitude(b)));
}

void CmRational::reduce()
{
    uint64 divisor = gcdOfMagnitudes(magnitude(numerator), magnitude(denominator));
    // 1 means already in lowest terms and 0 means 0/0; both stay unchanged, and divideBy gets the
    // divisor of at least 2 it requires. -6/4 has divisor 2 and becomes -3/2.
    if (divisor < 2) return;
    numerator = divideBy(numerator, divisor);
    denominator = divideBy(denominator, divisor);
}

void CmRational::expandTo(int64 target)
{
    constexpr int64 kHalf = std::numeric_limits<int64>::max() / 2;
    // The value is preserved, but the target may be overshot: 3/4 expanded to 16 gives 12/16,
    // while 1/5 expanded to 12 gives 4/20.
    while (denominator > 0 && denominator < target && denominator <= kHalf && numerator <= kHalf &&
           numerator >= -kHalf)
    {
        numerator *= 2;
        denominator *= 2;
    }
}

void CmRational::toString(int64 numerator, int64 denominator, String& out)
{
    // Ample room: a sign, two magnitudes of at most 19 digits, the slash and the terminator take
    // 41 characters.
    char8 text[64];
    bool sameSign = (numerator < 0) == (denominator < 0);
    std::snprintf(text, sizeof text, "%s%llu/%llu", sameSign ? "" : "-",
                  static_cast<unsigned long long>(magnitude(numerator)),
                  static_cast<unsigned long long>(magnitude(denominator)));
    out.assign(text);
    out.toWideString();
}

bool CmRational::fromString(const char16* text, int64& numerator, int64& denominator)
{
    String whole(text ? text : u"");
    int32 slash = whole.findPrev(-1, '/');
    decimalCommaToPoint(whole);
    if (slash < 0)
    {
        // Only the single character C counts as common time. It holds no number, so the read below
        // fails and the fallback supplies 4.
        bool common = whole.length() == 1 && whole.getChar16(0) == u'C';
        if (!readNumber(whole, numerator)) numerator = common ? 4 : 0;
        denominator = common ? 4 : 1;
        return true;
    }
    String before(ConstString(whole, 0, slash));
    String after(ConstString(whole, slash + 1));
    decimalCommaToPoint(after);
    if (!readNumber(before, numerator)) numerator = 0;
    // A missing number after the slash reads as 1, so "3/" gives 3/1, but a written 0 is kept for
    // makeValid to repair.
    if (!readNumber(after, denominator)) denominator = 1;
    return true;
}

bool CmRational::makeValid(int64& numerator, int64& denominator, bool positive)
{
    // This repair is independent of the chain below, so 0/0 becomes 1/1.
    if (denominator == 0) denominator = 1;
    if (numerator == 0)
        numerator = 1;
    else if (positive && denominator < 0)
        denominator = 1;
    else if (positive && numerator < 0)
        numerator = 1;
    return true;
}

bool CmRational::storeAttributes(FAttributes* attributes)
{
    // The chain stops at the first failure, so the denominator is written only after the numerator
    // succeeded.
    return attributes && attributes->setInt("Numerator", numerator) &&
           attributes->setInt("Denominator", denominator);
}

bool CmRational::restoreAttributes(FAttributes* attributes)
{
    // Values are taken as stored, without reducing: 2/4 comes back as 2/4 and is not equal to 1/2.
    return attributes && attributes->getInt("Numerator", numerator) &&
           attributes->getInt("Denominator", denominator);
}

} // namespace Quelmarsh
