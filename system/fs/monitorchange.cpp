/*
 * Turns a change kind into a static string for the debug lines; having no default case lets
 * compilers warn about an unlisted enumerator.
 */
#include "system/fs/monitorchange.h"

namespace Quelmarsh::FS
{

const char* changeKindText(ChangeKind kind)
{
    switch (kind)
    {
    case kRemoved:
        return "Removed";
    case kModified:
        return "Modified";
    case kMoved:
        return "Moved";
    case kCloned:
        return "Cloned";
    case kOther:
        return "Other";
    case kAdded:
        break;
    }
    return "Added";
}

} // namespace Quelmarsh::FS
