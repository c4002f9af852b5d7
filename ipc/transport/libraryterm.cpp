#include "ipc/transport/libraryterm.h"

#include "ipc/transport/endpointregistry.h"
#include "ipc/transport/lingeringsockets.h"
#include "ipc/transport/platform/codeplace.h"

#include <atomic>
#include <nanomsg/nn.h>

// Exported by the library, but missing from its header.
extern "C" void nn_init(void);

namespace Quelmarsh::NanoMsg
{

namespace
{
std::atomic<bool> terminated{false};
}

LibraryEnd libraryEndHere()
{
    return Platform::inMainProgram(reinterpret_cast<const void*>(&libraryEndHere)) ? LibraryEnd::kTerminate
                                                                                   : LibraryEnd::kCloseOwnSockets;
}

void endLibrary(LibraryEnd how)
{
    LingeringSockets::instance().finish(); // ending would drop what they still hold
    terminated.store(true, std::memory_order_release);
    if (how == LibraryEnd::kTerminate)
        nn_term();
    else
        EndpointRegistry::instance().closeAll(); // they close at once now, without lingering
}

bool libraryTerminated()
{
    return terminated.load(std::memory_order_acquire);
}

void rearmLibrary()
{
    nn_init();
    terminated.store(false, std::memory_order_release);
}

} // namespace Quelmarsh::NanoMsg
