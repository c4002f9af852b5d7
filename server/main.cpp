/*
 * Prepares the process, then returns AppMain's result as its exit code.
 */
#include "server/appmain.h"
#include "server/platform/processlimits.h"
#include "system/info/commandline.h"

int main()
{
    Quelmarsh::Zentrome::Platform::raiseProcessLimits();
    Quelmarsh::System::installCommandLine();
    return Quelmarsh::Zentrome::AppMain();
}
