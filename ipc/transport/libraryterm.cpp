#include "ipc/transport/libraryterm.h"

#include "ipc/transport/lingeringsockets.h"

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

void terminateLibrary()
{
    LingeringSockets::instance().finish(); // terminating would drop what they still hold
    terminated.store(true, std::memory_order_release);
    nn_term();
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
