/*
 * Raises the process limits and installs the command line before AppMain reads its arguments.
 */
#include "server/app/appmain.h"
#include "server/app/platform/processlimits.h"
#include "system/info/commandline.h"

int main()
{
    Quelmarsh::Zentrome::Platform::raiseProcessLimits();
    Quelmarsh::System::installCommandLine();
    return Quelmarsh::Zentrome::AppMain();
}
