/*
 * Widens the uri's UTF-8 archive form to UTF-16, because the path is built from 16-bit text.
 */
#include "server/uripath.h"

#include "base/fstring.h"
#include "core/uri.h"
#include "framework/filesystem/paths/fnpath.h"

namespace Quelmarsh::Zentrome
{

FNPath* pathFromUri(std::string_view uri, uint16 kind)
{
    const Core::String archiveText = Core::URI::fromString(uri).toArchiveString();
    String text;
    text.fromUTF8(archiveText.c_str());
    return FNPath::fromNativePath(text.text16(), kind);
}

} // namespace Quelmarsh::Zentrome
