#include "media/model/rawstringconvertwrapper.h"

#include "base/fstring.h"
#include "base/fvariant.h"
#include "base/istring.h"

namespace Quelmarsh::QmMedia
{

bool RawStringConvertWrapper::fromString(const char16* text, FVariant& value)
{
    if (!inner->fromString(text, value)) return false;
    if (IString* string = queryInterfaceOf<IString>(value.getObject()))
    {
        String copy(string->isWideString() ? String(string->getText16()) : String(string->getText8()));
        string->release();
        copy.passToVariant(value);
    }
    return true;
}

bool RawStringConvertWrapper::toString(const FVariant& value, IString* result)
{
    return inner->toString(value, result);
}

} // namespace Quelmarsh::QmMedia
