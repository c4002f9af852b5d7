// libFuzzer entry: received bytes through the data-object reader (see readHostileMessage).
#include "remote/tests/hostilemessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!Quelmarsh::Zentrome::Testing::readHostileMessage(data, size)) __builtin_trap();
    return 0;
}
