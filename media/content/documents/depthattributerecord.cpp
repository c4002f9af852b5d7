#include "media/content/documents/depthattributerecord.h"

#include "base/iptr.h"

namespace Quelmarsh::QmMedia
{

DepthAttributeRecord* DepthAttributeRecord::instance()
{
    // The static's initialisation is the one-time guard; its destruction at exit
    // gives the process's reference back.
    static const IPtr<DepthAttributeRecord> record = owned(new DepthAttributeRecord);
    return record.get();
}

} // namespace Quelmarsh::QmMedia
