#pragma once

#include "media/database/lookupstatements.h"

#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

// What the statements of a value collection are built from.
struct CollectStatementInput
{
    std::string column;    // the attribute's value column, a quoted identifier
    std::string filter;    // the filter's SQL condition, empty for none
    std::string clientKey; // the client key of all covered paths, "%llu " with its blank
    FilterStrategy strategy = kVolumeId;
    bool clientRows = false;
    bool rootSearch = false;
    bool hasPathList = false;
    bool deep = false;
    std::vector<PathPattern> patterns;
};

// The distinct non-NULL values of the column below the covered paths (or in the whole
// file for a root search), in value order. With client filter rows the client's
// rows alone decide, restricted to this client.
std::string buildCollectSql(const CollectStatementInput& input);
// The distinct values of the whole file; with a path list only of local files.
// Binds nothing.
std::string buildRootCollectSql(const CollectStatementInput& input);

} // namespace Quelmarsh::QmMedia::MediaService
