#pragma once

#include "base/fuid.h"

namespace Quelmarsh::QmMedia::ArchiveCatalogue
{

// The web address of the maker that new archive descriptions carry.
extern const char8* const kDefaultWebsite;

// Archives that may be browsed although their "Browseable" flag says otherwise.
bool isBrowseableDespiteFlag(const FUID& id);
// Archives that are never browseable, whatever their flag says.
bool isNeverBrowseable(const FUID& id);

} // namespace Quelmarsh::QmMedia::ArchiveCatalogue
