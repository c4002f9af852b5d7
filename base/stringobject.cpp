/*
 * Lets a string be filled and read through reference-counted interfaces by passing their methods
 * on to the inherited string functions.
 */
#include "base/stringobject.h"

namespace Quelmarsh
{

tresult StringObject::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IStringResult::iid)
    {
        // The caller receives its own reference and must release it.
        addRef();
        *object = static_cast<IStringResult*>(this);
        return kResultOk;
    }
    if (interfaceId == IString::iid)
    {
        addRef();
        *object = static_cast<IString*>(this);
        return kResultOk;
    }
    return FObject::queryInterface(interfaceId, object);
}

void StringObject::setText8(const char8* text)
{
    assign(text);
}

void StringObject::setText(const char8* text)
{
    assign(text);
}

void StringObject::setText16(const char16* text)
{
    assign(text);
}

const char8* StringObject::getText8()
{
    return text8();
}

const char16* StringObject::getText16()
{
    return text16();
}

void StringObject::take(void* buffer, bool wide)
{
    // The qualified name reaches the base version; an unqualified call would invoke this override
    // again without end.
    String::take(buffer, wide);
}

bool StringObject::isWideString() const
{
    return String::isWideString();
}

} // namespace Quelmarsh
