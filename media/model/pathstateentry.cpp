/*
 * Keeps a path referenced from construction to destruction, next to a state word; a null path is
 * allowed.
 */
#include "media/model/pathstateentry.h"

#include "framework/filesystem/paths/ipath.h"

namespace Quelmarsh::MediaIO
{

PathStateEntry::PathStateEntry(int32 stateWord, IPath2* statePath) : state(stateWord), path(statePath)
{
    if (path) path->addRef();
}

PathStateEntry::~PathStateEntry()
{
    if (path) path->release();
}

} // namespace Quelmarsh::MediaIO
