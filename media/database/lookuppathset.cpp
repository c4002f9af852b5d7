/*
 * Reduces a request's path list to the paths a database covers and derives from them the client
 * keys and the URL patterns to bind. The constructor filters and hashes once; the patterns are
 * made on request from the paths it kept. A path listed twice yields two patterns but does not
 * alter the keys.
 */
#include "media/database/lookuppathset.h"

#include "framework/filesystem/archives/farchivemanager.h"
#include "media/database/mediaurl.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/itlist.h"
#include "media/model/listadapter.h"
#include "media/model/scanrequest.h"

#include <cstdio>
#include <map>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The paths by their full text, each text once; the hash ignores the order.
uint64 keyOf(const std::map<std::string, FNPath*>& byText)
{
    std::vector<IPath*> list;
    list.reserve(byText.size());
    for (const auto& [text, path] : byText)
        list.push_back(path->asInterface());
    return pathSetHash(list);
}

} // namespace

LookupPathSet::LookupPathSet(FUnknown* pathList, const Coverage& covers)
{
    IPtr<ITList<IPath>> list = owned(queryInterfaceOf<ITList<IPath>>(pathList));
    // A list that is empty or has no covered path still counts as given, so hasPathList and
    // isEmpty can both be true.
    pathListGiven = list;
    std::map<std::string, FNPath*> archives, others, all;
    const int32 count = list ? list->size() : 0;
    for (int32 i = 0; i < count; ++i)
    {
        IPtr<IPath2> face = owned(queryInterfaceOf<IPath2>(list->at(i)));
        FNPath* path = nullptr;
        FNPath::fromInterface(path, face.get());
        IPtr<FNPath> held = owned(path);
        if (!held || !covers(held)) continue;
        paths.push_back(held);
        const std::string text = held->toUtf8String();
        // The keys are XORs, in which a text hashed twice would cancel itself out; emplace ignores
        // the repeat. The maps hold bare pointers, valid because the paths member keeps a
        // reference to each path.
        all.emplace(text, held.get());
        (FArchiveManager::isArchivePath(held) ? archives : others).emplace(text, held.get());
    }
    archivePathsKey = keyOf(archives);
    // Without archive paths this map holds the same texts as the map of all paths, so both keys
    // are equal; hasArchivePaths tests exactly that.
    otherPathsKey = keyOf(others);
    allPathsKey = keyOf(all);
    char text[32];
    // The largest 64-bit key has 20 digits, so with the blank and the terminator it needs 22 of
    // the 32 bytes.
    std::snprintf(text, sizeof text, "%llu ", static_cast<unsigned long long>(allPathsKey));
    allKeyText = text;
}

std::vector<PathPattern> LookupPathSet::patterns(MediaUrlVolumes* volumes, bool glob) const
{
    std::vector<PathPattern> out;
    out.reserve(paths.size());
    for (const IPtr<FNPath>& path : paths)
    {
        MediaUrl url(path.get(), volumes);
        if (glob)
            url.toGlobChildren(true);
        else
            url.appendLikeChildren(true);
        out.push_back({url.getText(), url.getDepth()});
    }
    return out;
}

void bindPathPatterns(Sqlite::Statement& statement, const std::vector<PathPattern>& patterns, bool deep)
{
    // SQLite counts parameters from 1. Two patterns take text 1, depth 2, text 3, depth 4, or just
    // texts 1 and 2 when deep; the statement has to name them in the same order.
    int32 index = 1;
    for (const PathPattern& pattern : patterns)
    {
        statement.bindText(index++, pattern.text.c_str());
        if (!deep) statement.bindInt(index++, pattern.depth);
    }
}

} // namespace Quelmarsh::QmMedia::MediaService
