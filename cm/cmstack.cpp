/*
 * Registers CmStack under its name, with its factory and parent class record.
 */
#include "cm/cmstack.h"

namespace Quelmarsh
{

MetaClass CmStack::metaClassRecord("CmStack", &createCmObject<CmStack>, nullptr,
                                   &CmLinkedList::metaClassRecord);

} // namespace Quelmarsh
