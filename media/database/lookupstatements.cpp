/*
 * Composes the SELECT text of a media lookup in one of three shapes. With client rows it joins a
 * filter table and may add a second statement for local files; a root search without path list
 * reads the whole table, narrowed by the filter alone; otherwise it tests URL patterns and sets
 * bindPaths so that the caller binds them. The client key, by contrast, is written into the text
 * itself.
 */
#include "media/database/lookupstatements.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr const char* kLikeTerm = "url LIKE ";
constexpr const char* kGlobTerm = "url GLOB ";
// The escaped LIKE patterns of media URLs use "\" for their literal "%", "_" and "\".
constexpr const char* kLikeEscape = " ESCAPE '\\' ";

// Every medium of a local file of the file system.
const char* allFileUrls(bool glob)
{
    return glob ? " url GLOB 'file://*' " : " url LIKE 'file://%' ";
}

// The terms of the covered paths, each opened by "( ( " (the first, unless opened
// already) or " ) OR ( ".
void addPathTerms(StatementText& text, const LookupStatementInput& input, bool glob, bool opened)
{
    for (const PathPattern& pattern : input.patterns)
    {
        // Two deep GLOB patterns p1 and p2 give "( ( url GLOB p1 ) OR ( url GLOB p2", and the
        // caller's " ) )" closes both levels. The outer pair makes a filter added with AND apply
        // to all alternatives, not just the last.
        text.add(opened ? " ) OR ( " : "( ( ");
        opened = true;
        text.add(glob ? kGlobTerm : kLikeTerm);
        text.addPattern(pattern.text);
        text.add(glob ? " " : kLikeEscape);
        // The wildcards also match slashes and so reach rows at any level below the path; the
        // depth term limits a lookup that is not deep to direct children.
        if (!input.deep)
        {
            text.add("AND depth=");
            text.addDepth(pattern.depth);
            text.add(" ");
        }
    }
}

void addFilter(StatementText& text, const std::string& filter)
{
    // No blank is needed after AND, because filterToSql text starts with a blank or a parenthesis:
    // " AND" joins " a" and "(a OR b)" equally well.
    if (!filter.empty()) text.add(" AND" + filter);
}

} // namespace

const char* clientFilterTable(FilterStrategy strategy)
{
    switch (strategy)
    {
    case kVolumeId:
        return "filter_volume_id";
    case kMediaId:
        return "filter_media_id";
    default:
        return nullptr;
    }
}

std::string clientFilterJoin(FilterStrategy strategy)
{
    // Any strategy but kMediaId gets the volume join, even one for which clientFilterTable returns
    // null, so callers must choose a strategy that has a filter table.
    return strategy == kMediaId
               ? " INNER JOIN filter_media_id on filter_media_id.media_id = media.id "
               : " INNER JOIN filter_volume_id on filter_volume_id.volume_id = media.volume_id ";
}

std::string clientFilterCondition(FilterStrategy strategy, const std::string& clientKey)
{
    return (strategy == kMediaId ? " filter_media_id.client=" : " filter_volume_id.client=") + clientKey;
}

LookupStatements buildLookupStatements(const LookupStatementInput& input)
{
    // False for both filter table strategies, so their second statement finds local files with
    // LIKE.
    const bool glob = input.strategy == kUrlsGlob;
    LookupStatements out;
    StatementText& text = out.first;
    text.add("SELECT ");
    text.addColumns(input.columns);
    text.add(" FROM media");

    if (input.clientRows)
    {
        text.add(clientFilterJoin(input.strategy) + " WHERE " +
                 clientFilterCondition(input.strategy, input.clientKey));
        addFilter(text, input.filter);
        // The client's rows stand for the listed paths, but a root search also wants the local
        // files. A second statement fetches those and leaves out what the first has matched, so
        // that no medium arrives twice.
        if (input.rootSearch && input.hasPathList)
        {
            StatementText second;
            second.add("SELECT ");
            second.addColumns(input.columns);
            // The key must end in a blank, since the AND after it has none in front: "42 " gives
            // "client=42 AND", whereas "42" would run into the word.
            second.add(std::string(" FROM media WHERE ") + allFileUrls(glob));
            // The first statement delivered every medium the client's rows name.
            if (input.strategy == kMediaId)
                second.add("AND NOT EXISTS (SELECT 1 FROM filter_media_id WHERE filter_media_id.client=" +
                           input.clientKey + "AND filter_media_id.media_id = media.id) ");
            else
                second.add("AND NOT EXISTS (SELECT 1 FROM filter_volume_id WHERE filter_volume_id.client=" +
                           input.clientKey + "AND filter_volume_id.volume_id = media.volume_id) ");
            addFilter(second, input.filter);
            out.second = std::move(second);
        }
        return out;
    }

    if (input.rootSearch && !input.hasPathList)
    {
        // The filter is the entire condition here, so an empty one must drop the WHERE as well.
        if (!input.filter.empty()) text.add(" WHERE " + input.filter);
        return out;
    }

    out.bindPaths = true;
    text.add(" WHERE ");
    const bool rootWithPaths = input.rootSearch && input.hasPathList;
    const bool open = !input.patterns.empty() || rootWithPaths;
    // This term opens both parentheses itself, so addPathTerms is told the group is open and
    // starts its first pattern with " ) OR ( ". If no path is covered, the group holds the local
    // file term alone.
    if (rootWithPaths) text.add(std::string("( ( ") + allFileUrls(glob));
    addPathTerms(text, input, glob, rootWithPaths);
    if (open) text.add(" ) )");
    addFilter(text, input.filter);
    return out;
}

} // namespace Quelmarsh::QmMedia::MediaService
