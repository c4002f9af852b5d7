#pragma once

#include "core/string.h"

#include <ctime>
#include <optional>

namespace Quelmarsh::FS::Platform
{

// A name claimed in the trash: where the object goes and the record that tells where
// it came from.
struct TrashSlot
{
    Core::String itemPath; // Trash/files/NAME
    Core::String infoPath; // Trash/info/NAME.trashinfo
};

// Creates the folders of the home trash (homeTrashDirectory) when missing and claims a
// fresh name for the object at absolutePath (its own name, else "NAME.2", "NAME.3", ...)
// by creating its info record exclusively, so two callers never share a name. Nothing,
// with errno in error, on failure.
std::optional<TrashSlot> reserveTrashSlot(const Core::String& absolutePath, int& error);

// Gives a claimed name back when moving the object into it failed.
void releaseTrashSlot(const TrashSlot& slot);

// The info record of an object: its percent-encoded path and the local deletion time.
Core::String trashInfoText(const Core::String& absolutePath, std::time_t deletionTime);

} // namespace Quelmarsh::FS::Platform
