#pragma once

#include "media/database/statementtext.h"
#include "media/model/scanrequest.h"

#include <optional>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

// The pattern of the rows below one covered path, and the depth of its direct children.
struct PathPattern
{
    std::string text;
    int depth = 0;
};

// What a lookup's statements are built from.
struct LookupStatementInput
{
    std::string columns;   // the media table's select list
    std::string filter;    // the filter's SQL condition, empty for none
    std::string clientKey; // the client key of all covered paths, "%llu " with its blank
    FilterStrategy strategy = kVolumeId;
    bool clientRows = false; // the client's filter table decides (kVolumeId, kMediaId)
    bool rootSearch = false;
    bool hasPathList = false;
    bool deep = false;
    std::vector<PathPattern> patterns; // GLOB patterns for kUrlsGlob, escaped LIKE ones otherwise
};

struct LookupStatements
{
    StatementText first;
    // Only for a client-filtered root search with a path list: the local files the
    // client's filter rows did not already deliver.
    std::optional<StatementText> second;
    // Whether the first statement binds the patterns (and depths).
    bool bindPaths = false;
};

// The statements of one lookup. Every path binds its pattern (and, unless deep, its
// children's depth); LIKE patterns are escaped and say so with ESCAPE '\'.
LookupStatements buildLookupStatements(const LookupStatementInput& input);

// The client filter table of a strategy: filter_volume_id for kVolumeId,
// filter_media_id for kMediaId; null for the URL strategies.
const char* clientFilterTable(FilterStrategy strategy);

// " INNER JOIN ..." of the strategy's filter table onto media.
std::string clientFilterJoin(FilterStrategy strategy);
// " filter_..._id.client=" + the client key.
std::string clientFilterCondition(FilterStrategy strategy, const std::string& clientKey);

} // namespace Quelmarsh::QmMedia::MediaService
