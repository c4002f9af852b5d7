/*
 * Creates the shared handler list on first use, with ownership set before a handler can be added.
 */
#include "framework/filesystem/virtual/fvfshandler.h"

#include "cm/cmlinkedlist.h"

namespace Quelmarsh
{

CmLinkedList& FVfsHandler::list()
{
    struct OwningList : CmLinkedList
    {
        OwningList() { setOwnership(kOwned); }
    };
    static OwningList handlers;
    return handlers;
}

} // namespace Quelmarsh
