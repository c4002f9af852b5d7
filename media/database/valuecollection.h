#pragma once

#include "base/iptr.h"
#include "media/database/lookupstatements.h"
#include "media/model/iattributerecord.h"
#include "media/model/io/collectedvalues.h"
#include "media/model/scanrequest.h"

#include <string>
#include <vector>

namespace Quelmarsh
{
class CmBTreeSet;
}

namespace Quelmarsh::Sqlite
{
class Connection;
}

namespace Quelmarsh::QmMedia
{
class IAttributeValueConverter;
class IMediaReceiver;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::QmMedia::MediaService
{

class LookupPathSet;
class MediaReadSource;
class MediaTable;

// The distinct values of a raw collection: texts, integers, or reals cut toward zero.
using RawCollectResult = MediaIO::CollectedValues;

// One built collection query: the attribute's column record and type, the SQL and the
// patterns it binds.
struct CollectQuery
{
    IPtr<IAttributeRecord> record;
    int32 type = kAttributeNone;
    std::string sql;
    std::vector<PathPattern> patterns;
};

// Everything one collection statement runs with.
struct CollectRun
{
    Sqlite::Connection* connection = nullptr;
    const CollectQuery* query = nullptr;
    bool deep = false;
    IMediaReceiver* receiver = nullptr; // its cancel stops the run; may be null
    IAttributeValueConverter* converter = nullptr;
};

// Value collection of one database file: the distinct values of one attribute below
// the request's folders or in the whole file, typed into the request's CmBTreeSet of
// CmVariant or raw into its RawCollectResult (request.result). 0 when the last query
// that ran read all its rows, 1 when nothing ran or the receiver cancelled.
class ValueCollection
{
public:
    explicit ValueCollection(MediaReadSource& source) : source(source) {}

    int32 collectValues(const CollectRequest& request);
    // Adds each value read to the set: texts as UTF-16 variants, integers and bools as
    // integers, reals as reals, object texts as the text their converter gives.
    int32 collectTypedValues(const CollectRun& run, CmBTreeSet& set);
    // Gives the result the query's type and fills the set of that type.
    int32 collectValuesRaw(const CollectRun& run, RawCollectResult& result);
    // False (not ready) for an attribute without column, or no covered path without
    // a root search.
    bool buildCollectQuery(LookupPathSet& paths, CollectQuery& query, MediaTable& table,
                           Sqlite::Connection* connection, const CollectRequest& request);
    bool buildRootCollectQuery(CollectQuery& query, MediaTable& table, Sqlite::Connection* connection,
                               const CollectRequest& request, LookupPathSet& paths);

private:
    void logSql(const CollectQuery& query);

    MediaReadSource& source;
};

// The first result's type and values with every value of the second of that type
// added; both inputs end cleared.
RawCollectResult mergeRawValues(RawCollectResult& first, RawCollectResult& second);

} // namespace Quelmarsh::QmMedia::MediaService
