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

// The content steps the facade asks of the set of databases: imports, patches, client
// content filters and harmonisation.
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

// The set of databases' import, its packed answer taken apart.
ImportAnswer importContent(MediaBase& databases, FPath* contentRoot, uint32 codePage, bool force);
void processPatchFiles(MediaBase& databases, FPath* contentRoot, int32 flags);
void prepareClientContentFilter(MediaBase& databases, const char8* clientKeyText, FUnknown* paths);
void harmonizeContentSets(MediaBase& databases);
} // namespace ContentDatabaseSteps
} // namespace Quelmarsh::QmMedia::MediaService
