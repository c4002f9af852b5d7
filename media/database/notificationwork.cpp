/*
 * Defines the runtime class records of three queue works, each with DataBaseWork's record as its
 * parent, and the one execute among them that calls the writer.
 */
#include "media/database/notificationwork.h"

#include "media/database/mediabasewriter.h"

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass ScanDoneNotificationWork::metaClassRecord("QmMedia::MediaService::ScanDoneNotificationWork",
                                                    nullptr, nullptr, &DataBaseWork::metaClassRecord);
MetaClass FolderWrittenWork::metaClassRecord("QmMedia::MediaService::FolderWrittenWork", nullptr, nullptr,
                                             &DataBaseWork::metaClassRecord);
MetaClass
    ClientProceedNotificationWork::metaClassRecord("QmMedia::MediaService::ClientProceedNotificationWork",
                                                   nullptr, nullptr, &DataBaseWork::metaClassRecord);

// The start time goes along because the folder alone cannot tell one scan from a later one.
void FolderWrittenWork::execute(MediaBaseWriter* writer)
{
    writer->noteFolderWritten(folder, scanStart);
}

} // namespace Quelmarsh::QmMedia::MediaService
