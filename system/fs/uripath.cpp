/*
 * Sets a path as the path part of a URI, writing '%' as "%25" because setPath decodes percent
 * escapes.
 */
#include "system/fs/uripath.h"

namespace Quelmarsh::FS
{

Core::URI withPath(Core::URI uri, const Core::Path& path)
{
    Core::String escaped;
    escaped.reserve(path.length());
    for (const char c : path.text())
    {
        if (c == '%')
            escaped += "%25";
        else
            escaped += c;
    }
    uri.setPath(escaped);
    return uri;
}

} // namespace Quelmarsh::FS
