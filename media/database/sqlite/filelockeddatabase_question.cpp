#include "base/fstring.h"
#include "base/iptr.h"
#include "framework/services/hostservices.h"
#include "media/database/sqlite/filelockeddatabase.h"
#include "media/service/hostservice.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::Sqlite
{

int32 FileLockedDatabase::askForceUnlock(const std::u16string& hostName)
{
    IPtr<IHostMessageDialog> alert;
    String message;
    String forceUnlock;
    String tryAgain;
    String ignoreDatabase;
    {
        QmMedia::VarnholdAccess access;
        alert = QmMedia::hostService<IHostMessageDialog>(access.getHostClasses());
        if (!alert) return kIgnoreDatabase;
        message = access.translated(
            u"A user on host  < %s >  has locked the Varnhold for a longer time, what do you want to do?");
        forceUnlock = access.translated(u"Force unlock");
        tryAgain = access.translated(u"Try again");
        ignoreDatabase = access.translated(u"Ignore Database");
    }
    // The host name goes in as text, never as a format: neither a translation nor a
    // lock file written by another computer can make it read arguments.
    message.replace(u"%s", hostName.c_str());
    // The user may take a while to answer: the access scope, which holds the service's
    // termination back, is over by now.
    return alert->alert(message.text16(), forceUnlock.text16(), tryAgain.text16(), ignoreDatabase.text16());
}

} // namespace Quelmarsh::Sqlite
