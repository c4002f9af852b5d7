#include "base/fvariant.h"
#include "base/stringobject.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/model/rawconverters.h"
#include "media/model/utf8strings.h"
#include "media/model/variantvalues.h"

namespace Quelmarsh::QmMedia::Raw
{

namespace
{

bool isText(const FVariant& value)
{
    return value.getKind() == FVariant::kString8 || value.getKind() == FVariant::kString16;
}

} // namespace

bool StringAttributeConverter::fromText(const char8* text, int32 length, FVariant& value) const
{
    const bool hasText = text && length > 0;
    String bytes(hasText ? text : "", hasText ? length : 0, false);
    bytes.passToVariant(value);
    return true;
}

bool StringAttributeConverter::toText(const FVariant& value, String& text) const
{
    String own(value);
    makeUtf8(own);
    text = std::move(own);
    return true;
}

bool MediaTypeAttributeConverter::toText(const FVariant& value, String& text) const
{
    if (!isText(value)) return false;
    String own(value);
    makeUtf8(own);
    if (own.compare(ConstString("Prj")) == 0)
        own.assign("Project");
    else
        own.replaceChars8("|", ' ');
    text = std::move(own);
    return true;
}

bool PathAttributeConverter::toText(const FVariant& value, String& text) const
{
    IPath* path = queryInterfaceOf<IPath>(value.getObject());
    if (!path) return false;
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (path->getFullText(buffer) != kResultOk) buffer[0] = 0;
    path->release();
    String own(buffer);
    makeUtf8(own);
    text = std::move(own);
    return true;
}

bool CommonAttributeConverter::fromText(const char8* text, int32 length, FVariant& value) const
{
    auto* object = new StringObject;
    object->assign(wideFromUtf8(text, length));
    value.clear();
    value.setObject(static_cast<IString*>(object), true);
    return true;
}

bool CommonAttributeConverter::toText(const FVariant& value, String& text) const
{
    String own;
    if (!variantToString(own, value)) return false;
    makeUtf8(own);
    text = std::move(own);
    return true;
}

} // namespace Quelmarsh::QmMedia::Raw
