#pragma once

namespace Quelmarsh::Obrinet
{

// Tells the user that the server cannot be reached, with "OK" and "Open Log", through
// the process's alert dialog; "Open Log" (the second button) opens the log folder with
// the desktop's application. Answers false, so that the timer that runs it ends.
bool showUnreachableAlert();

} // namespace Quelmarsh::Obrinet
