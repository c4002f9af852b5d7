/*
 * Announces mounted libraries to the Varnhold service and resolves a path or a predicate to a
 * library, its native path or its location patcher. The import filters a ContentMap, turns each
 * remaining content into UTF-8 texts and hands the service a record that points into them. The
 * searches read the manager's qyxSoundLibraries and, for predicates, temporaryLibraries as well,
 * so a library has to be in those maps before it can be found. A path is tied to a library by
 * comparing its archive key with the text of the content id.
 */
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/progresshook.h"
#include "media/content/archives/content.h"
#include "media/content/archives/contentlocationpatcher.h"
#include "media/content/manager/contentfilter.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmanagerstate.h"
#include "media/model/utf8strings.h"
#include "media/service/ivarnhold.h"

#include <string>

namespace Quelmarsh::QmMedia
{

namespace
{

// The library family that is imported even when it is not browseable.
constexpr const char16* kContentSetPatches = u"Content Set Patches";
constexpr const char16* kFallbackScheme = u"qyxsound://";

std::string utf8(const String& text)
{
    // makeUtf8 rewrites the string it is given, so the const argument is copied first. The
    // returned std::string has its own bytes and outlives the copy.
    String copy(text);
    makeUtf8(copy);
    return copy.text8();
}

bool isLoadableScheme(const String& scheme)
{
    for (const char16* known : {u"qyxsound", u"vexmere", u"archive"})
        if (scheme.compare(String(known)) == 0) return true;
    return false;
}

bool isLoadable(const Content& content)
{
    // The exemption covers browseability alone: a patch set whose scheme is "file" is still
    // refused by isLoadableScheme.
    const bool patches = content.get(ArchiveInfo::kShortFamilyName).compare(String(kContentSetPatches)) == 0;
    return (patches || content.isBrowseable()) && isLoadableScheme(content.scheme());
}

// The texts of one import record; the record points into them.
struct ImportTexts
{
    explicit ImportTexts(const Content& content)
        : guid(utf8(contentIdText(content))), path(content.getPath()->toUtf8String()),
          name(utf8(content.get(ArchiveInfo::kLongName))),
          family(utf8(content.get(ArchiveInfo::kLongFamilyName))),
          manufacturer(utf8(content.get(ArchiveInfo::kManufacturer))), protocol(utf8(content.scheme()))
    {
        basePath = protocol + "://" + guid;
    }

    std::string guid, path, name, family, manufacturer, protocol, basePath;
};

} // namespace

// Returns true even without an announcing service, so the result does not tell whether anything
// was imported. A forced call only sets a flag in the record; content that isLoadable refuses is
// still skipped.
bool ContentManager::loadLibraries(const ContentMap& map, ProgressHook* progress, bool forced)
{
    IVarnhold* service = announcingVarnhold();
    if (!service) return true;
    for (const auto& [id, content] : map)
    {
        if (!isLoadable(*content)) continue;
        // Must outlive the importMetaData call below, because the record stores raw pointers into
        // these strings. The record is useless once this pass of the loop ends.
        const ImportTexts texts(*content);
        LibraryImportRecord record;
        record.versionMajor = content->getMajorVersion();
        record.versionMinor = 0;
        // Three independent bits: 1 for changed content, 2 for content without a content set guid,
        // 4 for a forced import. Changed content that has such a guid gives 1 + 0 + 4 = 5 in a
        // forced import.
        record.metaDataUpdateFlags = (content->isChanged() ? 1u : 0u) |
                                     (content->get(ArchiveInfo::kContentSetGuid).isEmpty() ? 2u : 0u) |
                                     (forced ? 4u : 0u);
        record.guid = texts.guid.c_str();
        record.libraryPath = texts.path.c_str();
        record.libraryName = texts.name.c_str();
        record.libraryFamilyName = texts.family.c_str();
        record.libraryManfacturer = texts.manufacturer.c_str();
        record.libraryBasePath = texts.basePath.c_str();
        record.protocol = texts.protocol.c_str();
        if (progress)
        {
            String name(content->get(ArchiveInfo::kLongName));
            name.toWideString();
            progress->setText(name.text16());
        }
        service->importMetaData(record);
    }
    return true;
}

// The path known to the archive manager wins. Without one the result is null when
// gOnlyRegisteredContent is set, so callers have to check it; otherwise a path is built from the
// id. Callers take over the reference.
FNPath* ContentManager::contentPath(const Content& content) const
{
    if (FNPath* registered = FArchiveManager::instance()->findArchivePath(contentIdText(content)))
        return registered;
    return gOnlyRegisteredContent ? nullptr : unregisteredContentPath(content);
}

FNPath* ContentManager::unregisteredContentPath(const Content& content)
{
    String text(kFallbackScheme);
    text.append(contentIdText(content));
    text.toWideString();
    return FNPath::fromNativePath(text.text16(), kPathFolder);
}

bool ContentManager::isArchiveRoot(FPath* path)
{
    return path && FArchiveManager::isArchivePath(path) && FArchiveManager::isArchiveRoot(path);
}

// Searches qyxSoundLibraries only, so a path into a temporary library is not found here. The name
// is written only on success and keeps its old text when the result is false.
bool ContentManager::findLibraryForPath(FPath* path, String& name, bool familyName) const
{
    String key;
    if (!path || !FArchiveManager::isArchivePath(path) || !FArchiveManager::getArchiveKey(path, key))
        return false;
    for (const auto& [id, content] : qyxSoundLibraries)
    {
        if (contentIdText(*content).compare(key) != 0) continue;
        name = content->get(familyName ? ArchiveInfo::kLongFamilyName : ArchiveInfo::kLongName);
        return true;
    }
    return false;
}

// Available libraries are asked before temporary ones, so the first match among the former wins.
// The result is borrowed from the map.
Content* ContentManager::findContent(const ContentPredicate& predicate) const
{
    for (const ContentMap* map : {&qyxSoundLibraries, &temporaryLibraries})
        for (const auto& [id, content] : *map)
            if (predicate(*content)) return content;
    return nullptr;
}

bool ContentManager::isContentAccepted(FPath* file)
{
    Content* content = Content::create(file);
    if (!content) return false;
    const bool accepted = acceptsContent(content);
    // The content was created just for this question, so its reference is given back whether the
    // filter accepted it or not.
    content->release();
    return accepted;
}

bool ContentManager::acceptsContent(Content* content)
{
    return !gContentFilter || gContentFilter->accept(content);
}

// A path inside a known library is matched by family name only; any other path is compared with
// the patchers' own paths. The result is null when no patcher fits.
ContentLocationPatcher* ContentManager::findContentLocationPatcher(FPath* path) const
{
    if (gContentLocationPatchers.isEmpty()) return nullptr;
    const int32 count = gContentLocationPatchers.getCount();
    auto patcherAt = [](int32 index)
    { return static_cast<ContentLocationPatcher*>(gContentLocationPatchers.at(index)); };
    String family;
    if (findLibraryForPath(path, family, true))
    {
        for (int32 i = 0; i < count; ++i)
        {
            const String& patcherFamily = patcherAt(i)->getLibraryFamily();
            if (!patcherFamily.isEmpty() && patcherFamily.compare(family) == 0) return patcherAt(i);
        }
        // The search ends here without trying paths: once the library is known, a patcher bound to
        // a path is not a substitute for one of its family.
        return nullptr;
    }
    for (int32 i = 0; i < count; ++i)
    {
        ContentLocationPatcher* patcher = patcherAt(i);
        // A patcher with a family is left out even if its path matches, since it serves libraries
        // and this path belongs to none that is known.
        if (patcher->getLibraryFamily().isEmpty() && patcher->getPath() &&
            FPath::compare(patcher->getPath(), path, FPath::isCaseSensitive()) == 0)
            return patcher;
    }
    return nullptr;
}

} // namespace Quelmarsh::QmMedia
