// The media every scan writes or delivers.
#include "base/fthread.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/content/documents/attributemigratorimp.h"
#include "media/model/basicfileattributes.h"
#include "media/model/iattributes.h"
#include "media/model/imediareceiver.h"
#include "media/model/imedium.h"
#include "media/model/proxymedium.h"
#include "media/model/stdmedium.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/mediaregistrybusy.h"
#include "media/service/scanning/scanhelpers.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr int32 kRegistryAttempts = 4;
constexpr uint32 kMediaTypeFlags = 2;

// The registry's medium for the path. A registry without the scanner's face gets one
// attempt: nothing tells whether another could succeed.
IMedium* registryMedium(IMediumFactory* registry, FPath* path, bool& retry)
{
    // The face is a second reference to the same registry, held by the smart pointer for the
    // length of this call.
    IPtr<IMediaRegistry> face = owned(queryInterfaceOf<IMediaRegistry>(registry));
    if (face) return face->createMediumForScan(path->asInterface(), retry);
    IMedium* medium = registry->createMedium(path->asInterface(), nullptr);
    if (!medium) retry = false;
    return medium;
}

} // namespace

// Makes a medium with a given factory in one attempt, or with the registry in up to four. The
// receiver is needed only for the registry, since it can cancel the loop and is canceled when the
// loop gives up.
IMedium* FileSystemCache::createMedium(FPath* path, IMediaReceiver* receiver, IMediumFactory* factory)
{
    if (!path || !VarnholdAccess().isActive()) return nullptr;
    bool retry = true;
    if (factory) return makeMedium(path, true, retry, factory);
    if (!receiver) return nullptr;

    int32 attempts = 0;
    int32 busy = 0;
    // A path the registry cannot serve clears retry, so the loop ends after one attempt. With
    // nothing pending that returns null without canceling the receiver, and a scan can go on to
    // other paths.
    while (attempts < kRegistryAttempts && retry && !receiver->isCanceled())
    {
        ++attempts;
        if (IMedium* medium = makeMedium(path, true, retry, nullptr)) return medium;
        {
            // The block ends the access object before the sleep, so it is not held while waiting.
            VarnholdAccess access;
            busy = registryBusyValue(access.getMediaRegistry());
        }
        // At -1 the registry makes no media now, so further attempts are skipped and the receiver
        // is not canceled.
        if (busy == -1) return nullptr;
        Base::Thread::sleepMs(1);
    }
    // Four failures in a row, or a registry with work pending: the request ends.
    if (attempts == kRegistryAttempts || busy >= 1) receiver->cancel();
    return nullptr;
}

// Picks the source by kind of path: folders get a folder medium, even when a factory is given, and
// files go to the factory or else the registry. Retry is only ever cleared here, never set, so the
// caller must start it as true.
IMedium* FileSystemCache::makeMedium(FPath* path, bool migrate, bool& retry, IMediumFactory* factory)
{
    if (!path) return nullptr;
    IPtr<FNPath> own = ownCopyOf(path);
    if (!own) return nullptr;
    IPtr<IMedium> medium;
    if (own->isFolder())
    {
        medium = owned<IMedium>(StdFolderMedium::create(own->asInterface()));
    }
    else if (factory)
    {
        medium = owned(factory->createMedium(own->asInterface(), nullptr));
    }
    else
    {
        VarnholdAccess access;
        IMediumFactory* registry = access.getMediaRegistry();
        if (!registry)
        {
            // Without a registry another attempt would end the same way, so the caller's loop is
            // told to stop.
            retry = false;
            return nullptr;
        }
        medium = owned(registryMedium(registry, own.get(), retry));
    }
    // A medium without attributes counts as a failure; the smart pointer then releases it.
    IAttributes* attributes = medium ? medium->getAttributes() : nullptr;
    if (!attributes) return nullptr;
    setBasicFileAttributes(own.get(), attributes);
    // Folders are returned as they are; only files have their attributes migrated and are wrapped
    // in a proxy.
    if (!migrate || own->isFolder()) return medium.take();

    AttributeMigratorImp::instance().migrate(*attributes);
    return ProxyMedium::createWithPath(own->asInterface(), medium.take());
}

IMedium* FileSystemCache::createTypedMedium(const ExtensionTypeMap& types, FPath* path)
{
    if (!path) return nullptr;
    IPtr<FNPath> own = ownCopyOf(path);
    if (!own) return nullptr;
    String extension;
    std::string key;
    // A path without an extension looks up the empty key, and a key the map lacks gives the type
    // "File".
    if (own->getExtension(extension))
    {
        extension.toMultiByte(65001);
        key = extension.text8() ? extension.text8() : "";
    }
    const auto found = types.find(key);
    const std::string type = found != types.end() ? found->second : std::string("File");

    // The path travels in the basic attributes ("FilePath"), as with every standard medium.
    auto* medium = StdMedium::create();
    IAttributes* attributes = medium->getAttributes();
    attributes->set("MediaType", FVariant(type.c_str()), kMediaTypeFlags);
    setBasicFileAttributes(own.get(), attributes);
    return medium;
}

} // namespace Quelmarsh::QmMedia::MediaService
