#pragma once

#include "base/ftypes.h"

#include <memory>
#include <set>
#include <string>

namespace Quelmarsh::MediaIO
{

// The distinct values of one attribute that the database collected: the attribute
// type code (-1 while nothing was collected) and the set that matches it.
struct CollectedValues
{
    int32 type = -1;
    std::unique_ptr<std::set<int64>> integers;    // types 1 and 2
    std::unique_ptr<std::set<double>> reals;      // type 3
    std::unique_ptr<std::set<std::string>> texts; // types 0 and 6, UTF-8 bytes
};

// Back to type -1 without sets.
void resetCollectedValues(CollectedValues& values);
// True when none of the three sets exists.
bool isCollectedValuesEmpty(const CollectedValues& values);

} // namespace Quelmarsh::MediaIO
