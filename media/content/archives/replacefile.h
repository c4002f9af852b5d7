#pragma once

#include "base/ftypes.h"

#include <functional>

namespace Quelmarsh
{
class FPath;
class FStream;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

// Writes a file under a new name beside the target ("<name>.new") and renames it over
// the target only when the writer succeeded; otherwise the new file goes and the
// previous one stays whole. False when the file cannot be opened or written.
bool replaceFile(FPath* path, const std::function<bool(FStream*)>& write);

// The same for a writer that makes the file itself: it gets the path beside the
// target ("<name>.new") and answers whether the file there is complete.
bool replaceFileAt(FPath* path, const std::function<bool(FPath* partial)>& write);

// Opens the file for reading, hands the stream to the reader and closes it; false when
// the file cannot be opened, else the reader's answer.
bool readFile(FPath* path, const std::function<bool(FStream*)>& read);

} // namespace Quelmarsh::QmMedia
