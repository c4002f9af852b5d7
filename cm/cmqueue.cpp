/*
 * Registers CmQueue for creation by name, with CmLinkedList as parent record.
 */
#include "cm/cmqueue.h"

namespace Quelmarsh
{

MetaClass CmQueue::metaClassRecord("CmQueue", &createCmObject<CmQueue>, nullptr,
                                   &CmLinkedList::metaClassRecord);

} // namespace Quelmarsh
