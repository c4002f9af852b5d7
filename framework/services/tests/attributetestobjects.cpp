/*
 * Defines the class record that names CountedString, tells how to create one and links to
 * CmString's record.
 */
#include "framework/services/tests/attributetestobjects.h"

namespace Quelmarsh::AttributeTest
{

MetaClass CountedString::metaClassRecord("CountedString", &createCmObject<CountedString>, nullptr,
                                         &CmString::metaClassRecord);

} // namespace Quelmarsh::AttributeTest
