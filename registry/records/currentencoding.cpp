/*
 * Holds one pointer to the encoding shared by all threads, starting at Base64; null is replaced
 * before the atomic exchange, so readers never meet it.
 */
#include "registry/records/currentencoding.h"

#include "registry/encoding/base64encoding.h"

#include <atomic>

namespace Quelmarsh::ServiceRegistry
{
namespace
{
std::atomic<const IEncoding*> current{&kBase64Encoding};
}

const IEncoding& currentEncoding()
{
    return *current.load(std::memory_order_acquire);
}

const IEncoding& setCurrentEncoding(const IEncoding* encoding)
{
    return *current.exchange(encoding ? encoding : &kBase64Encoding, std::memory_order_acq_rel);
}

} // namespace Quelmarsh::ServiceRegistry
