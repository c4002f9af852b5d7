// libFuzzer entry: outside bytes through the object archive's readers (see readHostileArchive).
#include "framework/streams/tests/hostilearchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!Quelmarsh::Testing::readHostileArchive(data, size)) __builtin_trap();
    return 0;
}
