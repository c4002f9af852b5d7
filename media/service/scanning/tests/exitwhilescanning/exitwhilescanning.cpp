// Starts the media service, has it scan the folder given as the one argument and
// returns from main at once, without ending the service: the process must still end
// cleanly. Prints "scanning" when the scan was under way as main returned.

#include "base/immortal.h"
#include "media/service/scanning/tests/folderscanworld.h"

#include <iostream>

using namespace Quelmarsh;
using namespace Quelmarsh::QmMedia::MediaService::Testing;

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: exitwhilescanning FOLDER\n";
        return 2;
    }
    // The scanner threads use it until the process ends.
    static Immortal<WavRegistry> registry;
    RunningService service;
    std::string failure;
    if (!startService(nullptr, registry.get(), service, failure))
    {
        std::cerr << "the service did not start: " << failure << '\n';
        return 3;
    }
    auto paths = pathList({argv[1]});
    QmMedia::ScanRequest request = requestFor(paths.get(), nullptr);
    request.deep = 1;
    service.cache->triggerScanning(request);
    if (service.cache->workInProgress(nullptr) != 0) std::cout << "scanning\n";
    return 0;
}
