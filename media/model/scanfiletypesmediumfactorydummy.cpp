#include "media/model/scanfiletypesmediumfactorydummy.h"

#include "base/codepage.h"
#include "base/fstring.h"
#include "base/istring.h"

namespace Quelmarsh::QmMedia
{

namespace
{

std::string utf8Of(const String& text)
{
    String copy(text);
    if (copy.isWideString() && !copy.toMultiByte(kCP_Utf8)) return {};
    const char8* bytes = copy.text8();
    return bytes ? std::string(bytes) : std::string();
}

} // namespace

ScanFileTypesMediumFactoryDummy::ScanFileTypesMediumFactoryDummy(const String& text)
    : scanFileTypes(utf8Of(text))
{
}

tresult ScanFileTypesMediumFactoryDummy::getScanFileTypes(IStringResult* result)
{
    if (result) result->setText(scanFileTypes.c_str());
    return kResultOk;
}

} // namespace Quelmarsh::QmMedia
