/*
 * Writes text, line feed and flush under one lock.
 */
#include "uninstaller/linelog.h"

namespace Quelmarsh::Wendrake
{

void LineLog::line(std::string_view text)
{
    std::lock_guard lock(mutex);
    stream << text << '\n';
    stream.flush();
}

} // namespace Quelmarsh::Wendrake
