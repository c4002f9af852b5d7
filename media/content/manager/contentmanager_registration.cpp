/*
 * Registers content folders as application content and decides whether the Varnhold service has to
 * include them. registerContents feeds the paths of a list to registerContent, which checks a path
 * and passes an accepted folder to registerLocation. That method records the location first, then
 * either includes the whole folder, when needsInclude says so, or looks only for preset folders of
 * newly found plug-ins. One RegistrationLog travels through these calls, collects the outcome and
 * is written once at the end.
 */
#include "base/iptr.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/ilogwriter.h"
#include "media/content/archives/contentlocation.h"
#include "media/content/archives/qyxplugininfo.h"
#include "media/content/archives/startupinformation.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmanagerstate.h"
#include "media/content/manager/registrationlog.h"
#include "media/service/ifilesysmonitor.h"
#include "media/service/ivarnhold.h"

#include <string>

namespace Quelmarsh::QmMedia
{

namespace
{

// The media type whose new plug-ins' preset folders are included.
constexpr const char16* kPresetMediaType = u"Qyx3 Presets";

std::string utf8Of(const String& text)
{
    // toMultiByte converts the string in place, so it runs on a copy and the caller's text keeps
    // its form. Empty text and a failed conversion both give an empty string.
    String copy(text);
    if (copy.isEmpty() || !copy.toMultiByte(kCP_Utf8)) return {};
    return copy.text8();
}

std::string utf8Of(const char16* text)
{
    // Null becomes an empty string, so the c_str() taken from the result is never null.
    return text ? utf8Of(String(text)) : std::string();
}

bool isFolderOnDisk(FPath* path)
{
    FNFileSystem* files = FNFileSystem::instance();
    return files && files->folderExists(path);
}

// Why a path cannot be registered, or null.
const char8* refusalOf(int32 contentType, FPath* path)
{
    if (contentType == kAnyContent) return "kAnyContent not allowed ... ERROR\n";
    // registerContent casts the path to FNPath on the strength of this check.
    if (!path->isTypeOf(FNPath::getFClassID(), true)) return "path not FNPath ... ERROR\n";
    if (!path->isFolder()) return "path not folder ... ERROR\n";
    // A missing folder is refused only while gOnlyRegisteredContent is set; otherwise it is
    // registered all the same.
    if (gOnlyRegisteredContent && !isFolderOnDisk(path)) return "folder does not exist, SKIPPED\n";
    return nullptr;
}

bool hasFlag(uint32 scanAction, ScanAction flag)
{
    return (scanAction & flag) != 0;
}

// The include of registered folders and preset folders: everything after the first
// two switches comes from the scan action and the content type.
void include(IVarnhold& service, FPath* folder, bool urgent, uint32 scanAction, int32 contentType)
{
    // With a scanAction of 0 and kFactoryContent, the last four switches are false, true, false,
    // true.
    service.include(folder->asInterface(), true, urgent, hasFlag(scanAction, kFinishScanNow), true,
                    hasFlag(scanAction, kQuickRescan), contentType == kFactoryContent);
}

} // namespace

void ContentManager::registerContent(int32 contentType, const char16* mediaTypeName, FPath* path,
                                     uint32 scanAction, int32 version, const char16* libraryFamily)
{
    if (!path) return;
    // The caller's reference, given up on every route.
    const IPtr<FPath> held = IPtr<FPath>::adopt(path);
    const IPtr<ILogWriter> writer(logWriter);

    RegistrationLog log(contentType, utf8Of(mediaTypeName).c_str(), scanAction, version,
                        utf8Of(libraryFamily).c_str(), path->toUtf8String().c_str());
    if (const char8* refusal = refusalOf(contentType, path))
        log.add("%s", refusal);
    else
        registerLocation(log, contentType, mediaTypeName, static_cast<FNPath*>(path), scanAction, version);
    log.writeTo(writer.get());
}

void ContentManager::registerLocation(RegistrationLog& log, int32 contentType, const char16* mediaTypeName,
                                      FNPath* folder, uint32 scanAction, int32 version)
{
    auto* location =
        new ContentLocation(contentType, mediaTypeName ? String(mediaTypeName) : String(), folder, version);
    // Recorded before the early returns below, so library folders and temporary content count as
    // application content although Varnhold is not asked to include them here.
    applicationContentLocations.add(location);
    log.add("registered as application content ...");

    String libraryName;
    if (findLibraryForPath(folder, libraryName, false))
    {
        log.add("import obsolete for: %s ... DONE\n", utf8Of(libraryName).c_str());
        return;
    }
    if (contentType == kTmpAddProductContent)
    {
        log.add("temporary application content ... DONE\n");
        return;
    }
    if (contentType == kTmpFactoryContent)
    {
        log.add("temporary factory content ... DONE\n");
        return;
    }

    if (IVarnhold* service = announcingVarnhold())
    {
        service->neverHide(folder->asInterface());
        if (contentType == kUserContent)
            if (IFileSysMonitor* observer = service->getFileSysObserver())
                observer->watchPath(folder->asInterface());
        // The two routes exclude each other: plug-in presets are looked at only when the folder
        // itself is not included, and that covers the case where kDoNotScan is set.
        if (needsInclude(*service, *location, scanAction))
        {
            log.add("trigger Varnhold include ... ");
            include(*service, folder, false, scanAction, contentType);
        }
        else
            includeNewPluginPresets(log, *service, folder, mediaTypeName, scanAction, contentType);
    }
    log.add("DONE.\n");
}

// The first rule that applies decides: the flags, then the scan state while the service reports
// its initial state, then the versions saved from an earlier run.
bool ContentManager::needsInclude(IVarnhold& service, const ContentLocation& location,
                                  uint32 scanAction) const
{
    // Tested before kForceRescan, so kDoNotScan wins when both flags are set.
    if (hasFlag(scanAction, kDoNotScan)) return false;
    if (hasFlag(scanAction, kForceRescan)) return true;
    if (service.initialState())
        return service.getScanState(location.getPath()->asInterface(), nullptr) != kCompletelyScanned;

    if (StartupInformation* startup = StartupInformation::instance())
    {
        startup->restore();
        // The first run: nothing tells what was scanned before.
        if (startup->isNothingStored()) return true;
    }
    for (int32 i = 0; i < restoredContentLocations.getCount(); ++i)
    {
        const auto* saved = static_cast<const ContentLocation*>(restoredContentLocations.at(i));
        // The first equal saved entry settles it by version: saved 2 and new 3 asks for an
        // include, saved 3 and new 3 does not.
        if (saved->isEqual(&location)) return saved->getVersion() < location.getVersion();
    }
    // A location without a saved counterpart is new and has to be included.
    return true;
}

void ContentManager::includeNewPluginPresets(RegistrationLog& log, IVarnhold& service, FNPath* folder,
                                             const char16* mediaTypeName, uint32 scanAction,
                                             int32 contentType)
{
    StartupInformation* startup = StartupInformation::instance();
    if (!startup) return;
    log.add("check new available plugins ... ");
    // The comparison is for equality, so content of another media type, or with none given, ends
    // here.
    if (!mediaTypeName || String(mediaTypeName).compare(String(kPresetMediaType)) != 0) return;

    const CmLinkedList& plugins = startup->getFoundPlugins();
    for (int32 i = 0; i < plugins.getCount(); ++i)
    {
        const auto* plugin = static_cast<const QyxPluginInfo*>(plugins.at(i));
        // Each plug-in starts from a fresh clone, because appendName changes the path. A plug-in P
        // of vendor V leads to the subfolder V/P of the registered folder.
        const IPtr<FNPath> presets = IPtr<FNPath>::adopt(folder->clone());
        presets->appendName(String(plugin->getVendor()).text16(), kPathFolder);
        presets->appendName(String(plugin->getName()).text16(), kPathFolder);
        const std::string text = presets->toUtf8String();
        if (isFolderOnDisk(presets.get()))
        {
            log.add("trigger Varnhold include for %s ... ", text.c_str());
            // Passed as urgent, unlike the include of a whole folder in registerLocation.
            include(service, presets.get(), true, scanAction, contentType);
        }
        else
            log.add("folder does not exist: %s ... ", text.c_str());
    }
}

void ContentManager::registerContents(int32 contentType, const char16* mediaTypeName,
                                      const CmContainer* pathList, uint32 scanAction, int32 version,
                                      const char16* libraryFamily)
{
    CmIterator* iterator = pathList ? pathList->newIterator() : nullptr;
    if (!iterator) return;
    while (CmObject* element = iterator->next())
    {
        // Elements that are not paths are passed over; only a null from next() ends the loop.
        if (!element->isTypeOf(FPath::getFClassID(), true)) continue;
        // registerContent gives up one reference on every route, so one is added here and the
        // reference of the list stays intact.
        element->addRef();
        registerContent(contentType, mediaTypeName, static_cast<FPath*>(element), scanAction, version,
                        libraryFamily);
    }
    delete iterator;
}

} // namespace Quelmarsh::QmMedia
