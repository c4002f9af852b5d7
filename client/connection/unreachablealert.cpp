/*
 * Builds the alert for an unreachable server, shows it through the process's alert dialog and, if
 * asked, opens the log folder. It runs from the timer that a client starts after giving up.
 */
#include "client/connection/unreachablealert.h"

#include "base/fstring.h"
#include "core/alertdialog.h"
#include "core/locator.h"
#include "core/locatorbindings.h"
#include "server/common/logfiles.h"
#include "system/info/workspace.h"

namespace Quelmarsh::Obrinet
{

bool showUnreachableAlert(const std::string& cause)
{
    Alert::Description request;
    request.kind = 0;
    request.message = u"Varnhold Server cannot be reached.\n"
                      u"This may cause unexpected behavior when browsing or saving media files.\n"
                      u"Please restart your computer and try again.\n"
                      u"If the problem persists, reinstall the Quelmarsh Varnhold or contact support.\n";
    if (!cause.empty())
    {
        String line;
        // The cause is UTF-8 and the message UTF-16, so the line is converted before it is
        // appended.
        line.fromUTF8((cause + "\n").c_str());
        line.toWideString();
        request.message += line.text16();
    }
    request.button1 = u"OK";
    request.button2 = u"Open Log";
    // Buttons count from 1, so 2 is "Open Log". Closing the alert in another way opens nothing.
    if (Core::getComponent<Alert::IDialog>().show(request).button == 2)
    {
        const std::string folder = QmMedia::Logging::logFolder();
        // Without a known log folder the button has no effect.
        if (!folder.empty()) System::openFile(folder);
    }
    return false;
}

} // namespace Quelmarsh::Obrinet
