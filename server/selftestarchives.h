#pragma once

#include "media/model/listadapter.h"

#include <string>
#include <vector>

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::Zentrome
{

// The content-archive URLs the performance self-test works on, built once: 13
// "vexmere://" archives, then 178 "qyxsound://" ones, each scheme followed by an id of
// 32 upper-case hexadecimal digits, ascending within its scheme.
const std::vector<std::string>& selfTestArchives();

// A new list of archive paths made from that list (one reference for the caller).
QmMedia::ListAdapter<IPath>* newSelfTestArchivePaths();

} // namespace Quelmarsh::Zentrome
