#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class FPath;
class FUnknown;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia::MediaService
{

class MediaBase;

// The content steps the facade asks of the set of databases: imports, patches,
// client content filters, harmonisation and the client-proceed marker.
//
// Stand-ins until the set of databases offers them: one database's import finds no
// import document (code 3), patches, filters and harmonisation do nothing.
namespace ContentDatabaseSteps
{

// How the set of databases met an import (the status of its import answer).
enum ImportOutcome : int32
{
    kImportError = 1,              // no local database
    kImportBulkTriggered = 2,      // the import work was queued
    kImportRefused = 3,            // nothing was queued
    kImportRestored = 4,           // restored from the offline database, no import
    kImportRestoredAndBulk = 5,    // restored, and the import work was queued
    kImportRestoredAndRefused = 6, // restored, nothing queued
};

struct ImportAnswer
{
    int32 outcome = kImportError;
    int32 code = 0; // the database's import result code
};

ImportAnswer importContent(MediaBase& databases, FPath* contentRoot, uint32 codePage, bool force);
// The name of an import result code; "ErrorImport" for codes outside the table.
const char8* importResultText(int32 code);
void processPatchFiles(MediaBase& databases, FPath* contentRoot, int32 flags);
void prepareClientContentFilter(MediaBase& databases, const char8* clientKeyText, FUnknown* paths);
void harmonizeContentSets(MediaBase& databases);
// Queues the client-proceed marker on the local database's writer.
void scheduleClientProceedNotification(MediaBase& databases);

} // namespace ContentDatabaseSteps
} // namespace Quelmarsh::QmMedia::MediaService
