/*
 * Resets a record of collected values and tests it for emptiness, which depends on the sets and
 * not on the type code.
 */
#include "media/model/io/collectedvalues.h"

namespace Quelmarsh::MediaIO
{

void resetCollectedValues(CollectedValues& values)
{
    values.type = -1;
    values.integers.reset();
    values.reals.reset();
    values.texts.reset();
}

bool isCollectedValuesEmpty(const CollectedValues& values)
{
    return !values.integers && !values.reals && !values.texts;
}

} // namespace Quelmarsh::MediaIO
