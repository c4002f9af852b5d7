#include "media/model/scanfiletypesmediumfactorydummy.h"

#include "base/fstring.h"
#include "base/istring.h"

#include <unicode/ustring.h>

namespace Quelmarsh::QmMedia
{

namespace
{

// Strict: an unpaired surrogate makes the whole text unconvertible, where the
// framework's conversion would put in a replacement character.
std::string utf8Of(const char16* text)
{
    const auto* units = reinterpret_cast<const UChar*>(text);
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    u_strToUTF8(nullptr, 0, &needed, units, -1, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
    std::string bytes(size_t(needed), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(bytes.data(), needed, nullptr, units, -1, &status);
    return U_FAILURE(status) ? std::string() : bytes;
}

std::string utf8Of(const String& text)
{
    // Reading a String may convert it in place: work on a copy.
    String copy(text);
    if (copy.isWideString())
    {
        const char16* wide = copy.text16();
        return wide ? utf8Of(wide) : std::string();
    }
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
