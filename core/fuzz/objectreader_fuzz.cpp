// libFuzzer entry: hostile bytes through the object reader (see readHostileInput).
#include "core/tests/objectstream_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!Quelmarsh::Core::Fixtures::readHostileInput(data, size)) __builtin_trap();
    return 0;
}
