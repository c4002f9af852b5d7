#include "client/facade/normalisedpathtext.h"

#include "base/fstring.h"
#include "core/uri.h"
#include "framework/filesystem/paths/ipath.h"

namespace Quelmarsh::Obrinet
{

Core::String pathTextOf(IPath* path)
{
    if (!path) return {};
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (path->getFullText(buffer) != kResultOk) return {};
    buffer[IPath::kPathBufferUnits - 1] = 0;
    String text(static_cast<const char16*>(buffer));
    if (text.isEmpty() || !text.toMultiByte(kCP_Utf8) || !text.text8()) return {};
    return Core::String(text.text8());
}

Core::String normalisedPathText(const Core::String& text)
{
    return Core::URI::fromString(text).toString();
}

} // namespace Quelmarsh::Obrinet
