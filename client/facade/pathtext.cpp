#include "client/facade/pathtext.h"

#include "base/fstring.h"
#include "framework/filesystem/paths/ipath.h"

namespace Quelmarsh::Obrinet
{

std::string utf8TextOf(IPath* path)
{
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (!path || path->getFullText(buffer) != kResultOk) return {};
    String text(buffer);
    text.toMultiByte(kCP_Utf8);
    return text.isEmpty() ? std::string() : std::string(text.text8());
}

IPtr<FNPath> nativeCopyOf(IPath* path)
{
    if (!path) return {};
    IPtr<IPath2> full = owned(queryInterfaceOf<IPath2>(path));
    if (!full) return {};
    FNPath* native = nullptr;
    FNPath::fromInterface(native, full.get());
    return owned(native);
}

} // namespace Quelmarsh::Obrinet
