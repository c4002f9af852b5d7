// The query, scan-state, media, watch and partition operations. Until they are wired to
// the media service and the result receivers they do nothing and answer the empty
// record, which every client reads as "nothing found".

#include "server/mediabackend.h"

namespace Quelmarsh::Zentrome
{

ResultArgs MediaBackend::triggerLookupAndScan(uint64, const ScanArgs&)
{
    return {};
}

ResultArgs MediaBackend::getResults(uint64, const ScanArgs&)
{
    return {};
}

ResultArgs MediaBackend::getScanState(uint64, const EncodedString&)
{
    return {};
}

ResultArgs MediaBackend::getScanStateStat(uint64, const EncodedString&)
{
    return {};
}

ResultArgs MediaBackend::getScanStateList(uint64, const EncodedString&)
{
    return {};
}

void MediaBackend::remove(uint64, const EncodedString&, int64) {}

ResultArgs MediaBackend::collectValues(uint64, const CollectArgs&)
{
    return {};
}

void MediaBackend::scheduleCommit(uint64, const EncodedString&) {}

void MediaBackend::updateMedium(uint64, int64, const Structures::Int8List&) {}

RawAttributeRecord MediaBackend::getRawAttributeRecord(uint64, const Core::String&)
{
    return {};
}

void MediaBackend::fsMonWatchPath(uint64, const EncodedString&, int64) {}

void MediaBackend::fsMonUnWatchPath(uint64, const EncodedString&) {}

ResultArgs MediaBackend::externalDatabaseMounted(uint64, const EncodedString&)
{
    return {};
}

ResultArgs MediaBackend::externalDatabaseExist(uint64, const EncodedString&)
{
    return {};
}

ResultArgs MediaBackend::createDatabasePartition(uint64, const EncodedString&, int64)
{
    return {};
}

ResultArgs MediaBackend::removeDatabasePartition(uint64, const EncodedString&, int64)
{
    return {};
}

ResultArgs MediaBackend::lookupMedium(uint64, const EncodedString&)
{
    return {};
}

} // namespace Quelmarsh::Zentrome
