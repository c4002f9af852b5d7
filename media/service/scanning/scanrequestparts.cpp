#include "media/service/scanning/scanrequestparts.h"

#include "base/fstring.h"

namespace Quelmarsh::QmMedia::MediaService
{

std::string pathTextUtf8(IPath* path)
{
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (!path || path->getFullText(buffer) != kResultOk) return {};
    String text(buffer);
    text.toMultiByte(65001);
    return text.text8() ? text.text8() : "";
}

} // namespace Quelmarsh::QmMedia::MediaService
