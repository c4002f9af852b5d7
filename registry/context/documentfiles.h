#pragma once

#include "base/ftypes.h"
#include "base/iptr.h"
#include "framework/streams/ibstream.h"
#include "registry/context/iappcontext.h"

#include <functional>
#include <string>

// The files of the registry's documents: "<support folder>/<maker>/MediaServices/<name>"
// of the machine (scope 1) or of the user (any other scope).
//
// The user's files are made 0600 in folders made 0700; the machine's 0644 in 0755. A
// folder, or a "Services.xml", that is owned by neither this user nor root, or that
// group or others may write, is not trusted: it counts as missing and is never
// created over. Descriptors are opened close-on-exec, so started services inherit none.
namespace Quelmarsh::ServiceRegistry::DocumentFiles
{

constexpr const char8* kServicesName = "Services.xml";
constexpr const char8* kRunningName = "ServicesRunning.xml";

// "system", "user" or "undefined".
const char8* scopeText(int32 scope);

// The folder of the scope's documents, without a closing '/'; empty when the support
// folder cannot be determined.
std::string folderOf(int32 scope);

// Opens a document (see CommonAppContext::openDocument): an existing one is opened and
// echoed to the log; a missing one is created empty unless the access is read-only.
// An existing file that stays unopenable gives null and is kept.
IPtr<IBStream> open(const char8* name, const AccessContext& access);

// Writes a new file beside the document with `write` and renames it over the document.
// A failed write is logged and the document kept. With holdStream the written file's
// stream (at its start) goes into the access's heldStream. True when replaced.
bool replace(const char8* name, AccessContext& access, const std::function<bool(IBStream&)>& write);

// Takes the lock file "<name>.lock" beside the document into the access, within the
// lock timings; false, logged, when it stays taken or cannot be made.
bool lock(const char8* name, AccessContext& access);

} // namespace Quelmarsh::ServiceRegistry::DocumentFiles
