#pragma once

#include <string>

namespace Quelmarsh::Obrinet
{

// Tells the user that the server cannot be reached, with "OK" and "Open Log", through
// the process's alert dialog; "Open Log" (the second button) opens the log folder with
// the desktop's application. A known cause (UTF-8, one line) follows the standard text
// on a line of its own. Answers false, so that the timer that runs it ends.
bool showUnreachableAlert(const std::string& cause = {});

} // namespace Quelmarsh::Obrinet
