#include "base/fvariant.h"
#include "base/idate.h"
#include "cm/cmdate.h"
#include "media/model/rawconverters.h"
#include "media/model/utf8strings.h"

namespace Quelmarsh::QmMedia::Raw
{

namespace
{

constexpr int32 kShortDateStyle = 0;
constexpr int32 kDateTextUnits = 128;

} // namespace

bool DateAttributeConverter::fromText(const char8* text, int32 length, FVariant& value) const
{
    if (!text || length <= 0) return false;
    String wide = wideFromUtf8(text, length);
    auto* date = new CmDate;
    if (!date->fromLocaleString(wide.text16()))
    {
        date->release();
        return false;
    }
    value.setObject(static_cast<IDateModifier*>(date), true);
    return true;
}

bool DateAttributeConverter::toText(const FVariant& value, String& text) const
{
    IDate* date = queryInterfaceOf<IDate>(value.getObject());
    if (!date) return false;
    char16 buffer[kDateTextUnits] = {};
    date->getText(kShortDateStyle, buffer);
    date->release();
    String own(buffer);
    makeUtf8(own);
    text = std::move(own);
    return true;
}

} // namespace Quelmarsh::QmMedia::Raw
