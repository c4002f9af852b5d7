/*
 * Accepts paths by the end of their names. Extensions are stored as dotted suffixes, and a path is
 * reduced to its name before the suffixes are tried in turn until one fits.
 */
#include "media/service/scanning/pathfilter.h"

#include "framework/filesystem/paths/ipath.h"

#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

tresult PathFilter::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == IPathFilter::iid)
    {
        // The caller receives a counted reference and must release it.
        addRef();
        *object = static_cast<IPathFilter*>(this);
        return kResultOk;
    }
    return FObject::queryInterface(interfaceId, object);
}

void PathFilter::addExtension(std::string_view extension)
{
    // The dot keeps "wav" from accepting a name like "mywav"; "Song.WAV" still fits.
    std::string dotted = ".";
    dotted += extension;
    String suffix;
    suffix.fromUTF8(dotted.c_str());
    suffixes.push_back(std::move(suffix));
}

bool PathFilter::accept(IPath* path)
{
    char16 name[IPath::kPathBufferUnits] = {};
    // A missing path, or one that gives no name, is refused.
    if (!path || path->getName(name) != kResultOk) return false;
    return acceptsName(ConstString(name));
}

bool PathFilter::acceptsName(const ConstString& name) const
{
    for (const String& suffix : suffixes)
        if (name.endsWith(suffix, ConstString::kCaseInsensitive)) return true;
    return false;
}

} // namespace Quelmarsh::QmMedia::MediaService
