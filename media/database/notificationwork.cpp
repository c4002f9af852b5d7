#include "media/database/notificationwork.h"

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass ScanDoneNotificationWork::metaClassRecord("QmMedia::MediaService::ScanDoneNotificationWork",
                                                    nullptr, nullptr, &DataBaseWork::metaClassRecord);
MetaClass
    ClientProceedNotificationWork::metaClassRecord("QmMedia::MediaService::ClientProceedNotificationWork",
                                                   nullptr, nullptr, &DataBaseWork::metaClassRecord);

} // namespace Quelmarsh::QmMedia::MediaService
