/*
 * Turns a path argument into a native path: a native one is borrowed as it is, while a "file" URL
 * is converted into a new path that the destructor releases.
 */
#include "framework/filesystem/native/nativeargument.h"

#include "framework/filesystem/paths/furl.h"
#include "framework/filesystem/paths/pathunits.h"

namespace Quelmarsh
{

NativeArgument::NativeArgument(FPath* path)
{
    if (!path) return;
    if (path->isTypeOf(FNPath::getFClassID(), true))
    {
        native = static_cast<FNPath*>(path);
        return;
    }
    if (!path->isTypeOf(FUrl::getFClassID(), true)) return;
    auto* url = static_cast<FUrl*>(path);
    // The comparison is case-sensitive, so a protocol spelled "FILE" leaves the argument null.
    if (url->getProtocol().compare(ConstString(u"file"), ConstString::kCaseSensitive) != 0) return;
    String text(url->getFile());
    FUrl::unescape(text);
    uint16 kind = kPathFile;
    if (url->isFolder()) kind = kPathFolder;
    native = FNPath::fromNativePath(PathUnits::of(text), kind);
    owned = true;
}

NativeArgument::~NativeArgument()
{
    if (owned) native->release();
}

} // namespace Quelmarsh
