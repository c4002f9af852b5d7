#include "media/model/userattribute.h"

namespace Quelmarsh::QmMedia
{

namespace
{

String copyOf(IString* text)
{
    return text ? String(text) : String();
}

} // namespace

UserAttribute::UserAttribute(const UserAttributeInfo& info)
    : id(copyOf(info.id)), displayName(copyOf(info.displayName)), kind(info.kind), precision(info.precision)
{
    // Converted once here, so that reading the id never changes the object. A text the
    // code page cannot hold fails, also where the conversion would put '?' in its place.
    String converted(id);
    if (converted.toMultiByte(kCP_Default))
    {
        String back(converted);
        back.toWideString(kCP_Default);
        String original(id);
        original.toWideString(kCP_Default);
        if (back.compare(original) == 0) id8 = std::move(converted);
    }
    displayName.toWideString(kCP_Default);
}

} // namespace Quelmarsh::QmMedia
