#pragma once

#include "base/fstring.h"
#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/lookupstatements.h"

#include <functional>
#include <string>
#include <vector>

namespace Quelmarsh::Sqlite
{
class Statement;
}

namespace Quelmarsh::QmMedia::MediaService
{

class MediaUrlVolumes;

// The paths of one lookup or value collection that a database covers, in the order
// the request lists them, and the client keys they make: the XOR of the hashes of the
// paths' UTF-8 texts over the archive paths, the other paths and all of them, each
// text counted once. The key of all paths names the client's filter rows.
class LookupPathSet
{
public:
    using Coverage = std::function<bool(FPath*)>;

    // Takes the covered paths of a list of IPath (null: no path list).
    LookupPathSet(FUnknown* pathList, const Coverage& covers);

    const std::vector<IPtr<FNPath>>& getPaths() const { return paths; }
    bool isEmpty() const { return paths.empty(); }
    bool hasPathList() const { return pathListGiven; }

    uint64 archiveKey() const { return archivePathsKey; }
    uint64 otherKey() const { return otherPathsKey; }
    uint64 allKey() const { return allPathsKey; }
    // "%llu " of the key of all paths: the client key written into SQL.
    const std::string& clientKeyText() const { return allKeyText; }
    // Whether archive paths are among the covered ones (their key changes the total).
    bool hasArchivePaths() const { return otherPathsKey != allPathsKey; }

    // The media URL pattern of the rows below each path, in list order: the GLOB form
    // (literal brackets, "*", "?") or the escaped LIKE form, with its children's depth.
    std::vector<PathPattern> patterns(MediaUrlVolumes* volumes, bool glob) const;

    String filterText;
    bool queryReady = false;

private:
    std::vector<IPtr<FNPath>> paths;
    bool pathListGiven = false;
    uint64 archivePathsKey = 0;
    uint64 otherPathsKey = 0;
    uint64 allPathsKey = 0;
    std::string allKeyText;
};

// Binds each pattern from parameter 1 on, and after it its depth unless deep.
void bindPathPatterns(Sqlite::Statement& statement, const std::vector<PathPattern>& patterns, bool deep);

} // namespace Quelmarsh::QmMedia::MediaService
