// libFuzzer entry: received bytes through the data-object reader (see readHostileMessage).
#include "remote/tests/hostilemessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Quelmarsh::Zentrome::Testing::readHostileMessage(data, size);
    return 0;
}
