#pragma once

#include "media/database/commitscheduler.h"

#include <memory>

namespace Quelmarsh::QmMedia::MediaService
{

// The commit scheduler's target in the running service: the facade's set of
// databases stores each written medium, with the change reported, and the facade's
// file-system cache tells its observers that the medium changed.
std::unique_ptr<ICommitTarget> makeServiceCommitTarget();

} // namespace Quelmarsh::QmMedia::MediaService
