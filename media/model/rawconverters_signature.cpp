#include "base/fvariant.h"
#include "base/irational.h"
#include "cm/cmrational.h"
#include "framework/services/ihostclasses.h"
#include "media/model/rawconverters.h"
#include "media/model/utf8strings.h"

namespace Quelmarsh::QmMedia::Raw
{

namespace
{

constexpr int64 kLargestNote = 64;

// The note value of a denominator, 2 to 64: 5 to 15 give 8 (so 6 and 7 do too), below 2 gives 4.
int64 snappedDenominator(int64 denominator)
{
    if (denominator < 2) return 4;
    if (denominator < 4) return 2;
    if (denominator == 4) return 4;
    if (denominator < 16) return 8;
    if (denominator < 32) return 16;
    if (denominator < 64) return 32;
    return kLargestNote;
}

int64 clampedNumerator(int64 numerator)
{
    if (numerator < 1) return 1;
    return numerator > kLargestNote ? kLargestNote : numerator;
}

// A fraction from the factory, or a CmRational without one; null when the factory
// makes nothing that is a fraction.
IRational* newRational(IHostClasses* factory)
{
    if (!factory) return new CmRational;
    void* made = nullptr;
    if (factory->createInstance(IRational::iid, &made) != kResultOk || !made) return nullptr;
    auto* object = static_cast<FUnknown*>(made);
    IRational* rational = queryInterfaceOf<IRational>(object);
    object->release();
    return rational;
}

} // namespace

bool SignatureAttributeConverter::fromText(const char8* text, int32 length, FVariant& value) const
{
    String signature = wideFromUtf8(text, length);
    if (signature.isEmpty()) return false;
    signature.replaceChars16(u" ", u'/');

    int64 numerator = 0;
    int64 denominator = 1;
    CmRational::fromString(signature.text16(), numerator, denominator);

    IRational* rational = newRational(getObjectFactory());
    if (!rational) return false;
    rational->set(clampedNumerator(numerator), snappedDenominator(denominator));
    value.setObject(rational, true);
    return true;
}

bool SignatureAttributeConverter::toText(const FVariant& value, String& text) const
{
    IRational* rational = queryInterfaceOf<IRational>(value.getObject());
    if (!rational) return false;
    String own(static_cast<const char8*>(""));
    own.printf("%d/%d", static_cast<int32>(rational->getNumerator()),
               static_cast<int32>(rational->getDenominator()));
    rational->release();
    makeUtf8(own);
    text = std::move(own);
    return true;
}

} // namespace Quelmarsh::QmMedia::Raw
