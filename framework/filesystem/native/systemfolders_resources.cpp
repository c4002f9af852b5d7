// Resources inside bundles.

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/systemfolders.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/fstream.h"
#include "system/info/ownbundle.h"

namespace Quelmarsh::SystemFolders
{

// The result is written only once a stream is open, so after false both of its fields are as the
// caller left them.
bool getBundleResource(BundleResource& result, const char8* name, const System::Bundle* bundle)
{
    if (!bundle) bundle = System::getOwnBundle();
    FNFileSystem* native = FNFileSystem::instance();
    if (!bundle || !name || !*name || !native) return false;

    // The name may hold subfolders: img/a.png leads to <contents>/Resources/img/a.png.
    FNPath* path = FNPath::newFromUtf8(bundle->contentsPath() + "/Resources/" + name);
    if (!path) return false;
    FStream* stream = nullptr;
    int64 size = 0;
    // The second test is needed because exists() alone could also accept a folder of that name.
    if (native->exists(path) && !native->folderExists(path))
    {
        size = native->getSize(path);
        stream = native->openReadStream(path, 0);
    }
    path->release();
    if (!stream) return false;

    if (result.stream) result.stream->release();
    result.stream = stream;
    result.size = size;
    return true;
}

} // namespace Quelmarsh::SystemFolders
