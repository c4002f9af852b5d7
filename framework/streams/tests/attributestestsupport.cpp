/*
 * Defines ArchiveNode's class record, which names its creator function and CmObject's record as
 * parent.
 */
#include "framework/streams/tests/attributestestsupport.h"

namespace Quelmarsh::AttributesTesting
{

MetaClass ArchiveNode::metaClassRecord("ArchiveNode", &createCmObject<ArchiveNode>, nullptr,
                                       &CmObject::metaClassRecord);

} // namespace Quelmarsh::AttributesTesting
