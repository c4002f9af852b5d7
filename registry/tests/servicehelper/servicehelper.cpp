// The stand-in service and second process of the registry tests.
//   (no arguments)          the service: waits until SIGHUP ends it; when its file name
//                           holds "stubborn" it ignores SIGHUP
//   nobody                  the service under the user id 65534 (started as root)
//   register N              registers N clients of "zentrome" 1_0_0; exit 0 when every
//                           answer was "ipc:///tmp/varn_server_1_0_0"
//   open-unprivileged       opens the user's Services.xml for writing as user 65534
//                           (when started as root); exit 0 when it was refused as unopenable
//   save-limited BYTES      registers the service with a long url under a file size
//                           limit of BYTES
#include "framework/services/testing/linerecorder.h"
#include "registry/context/commonappcontext.h"
#include "registry/procedures/procedures.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

using namespace Quelmarsh;
using namespace Quelmarsh::ServiceRegistry;

void waitForHangUp()
{
    for (;;)
        ::pause();
}

bool becomeNobody()
{
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

int registerClients(int count)
{
    CommonAppContext context;
    appContext = &context;
    ServiceQuery query;
    query.name = "zentrome";
    query.version = "1_0_0";
    query.clientProcessId = std::to_string(::getpid());
    query.clientName = "Host";
    query.clientExecutablePath = "/opt/host/host";
    int failures = 0;
    for (int i = 0; i < count; ++i)
        if (Util::registerClientWithService(query).url.bytes != "ipc:///tmp/varn_server_1_0_0") ++failures;
    appContext = nullptr;
    return failures == 0 ? 0 : 1;
}

int openUnprivileged()
{
    if (!becomeNobody()) return 2;
    CommonAppContext context;
    Testing::LineRecorder log;
    AccessContext access;
    access.logWriter = &log;
    if (context.openServicesDocument(access)) return 1;
    for (const std::string& line : log.takeTexts())
        if (line.find("cannot be opened, kept") != std::string::npos) return 0;
    return 4;
}

int saveLimited(long bytes)
{
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    CommonAppContext context;
    appContext = &context;
    ServiceRecord service;
    service.name = "zentrome";
    service.version = "1_0_0";
    service.url = "ipc:///tmp/" + std::string(400, 'v');
    AccessContext access;
    Util::registerService(service, access);
    appContext = nullptr;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1)
    {
        const char* slash = std::strrchr(argv[0], '/');
        if (std::strstr(slash ? slash + 1 : argv[0], "stubborn")) ::signal(SIGHUP, SIG_IGN);
        waitForHangUp();
    }
    const std::string mode = argv[1];
    if (mode == "nobody")
    {
        if (!becomeNobody()) return 2;
        waitForHangUp();
    }
    if (mode == "register" && argc == 3) return registerClients(std::atoi(argv[2]));
    if (mode == "open-unprivileged") return openUnprivileged();
    if (mode == "save-limited" && argc == 3) return saveLimited(std::atol(argv[2]));
    return 3;
}
