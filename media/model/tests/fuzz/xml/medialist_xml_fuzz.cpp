// libFuzzer entry: a client's text through the XML media-list reader (see readHostileMediaList).
#include "media/model/tests/hostilemedialist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Quelmarsh::MediaIO::Testing::readHostileMediaList(data, size,
                                                      Quelmarsh::MediaIO::Testing::MediaListForm::kXml);
    return 0;
}
