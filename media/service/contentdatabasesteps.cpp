#include "media/service/contentdatabasesteps.h"

#include "media/database/mediabase.h"

namespace Quelmarsh::QmMedia::MediaService::ContentDatabaseSteps
{
namespace
{

constexpr int32 kNoImportDocument = 3;

} // namespace

ImportAnswer importContent(MediaBase& databases, FPath*, uint32, bool)
{
    Base::Thread::FReadGuard guard(databases.getLock());
    if (!databases.getLocalDatabase()) return {kImportError, 0};
    return {kImportRefused, kNoImportDocument};
}

const char8* importResultText(int32 code)
{
    static constexpr const char8* kTexts[] = {"NotSet",
                                              "SuccessImportMediaListInsert",
                                              "SuccessImportInsertSQL",
                                              "NoMetaDataFile",
                                              "CountLessThenZero",
                                              "CountLargerThenOne",
                                              "CannotPerformUpdate",
                                              "ErrorImportMediaListInsert",
                                              "ErrorImportInsertSQL"};
    if (code < 0 || code >= static_cast<int32>(std::size(kTexts))) return "ErrorImport";
    return kTexts[code];
}

void processPatchFiles(MediaBase&, FPath*, int32) {}

void prepareClientContentFilter(MediaBase&, const char8*, FUnknown*) {}

void harmonizeContentSets(MediaBase&) {}

void scheduleClientProceedNotification(MediaBase& databases)
{
    Base::Thread::FReadGuard guard(databases.getLock());
    if (MediaDataBase* local = databases.getLocalDatabase()) local->notifyClientProceed();
}

} // namespace Quelmarsh::QmMedia::MediaService::ContentDatabaseSteps
