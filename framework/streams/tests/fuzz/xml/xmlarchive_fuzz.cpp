// libFuzzer entry: a preferences file's bytes through the XML archive reader (see readHostileXml).
#include "framework/streams/tests/hostilexml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!Quelmarsh::Testing::readHostileXml(data, size)) __builtin_trap();
    return 0;
}
