#pragma once

namespace Quelmarsh::RTK
{

// Marks, per thread, that a document is being read; marks nest. Counts of different
// threads never mix.
class ReadingScope
{
public:
    static void enter();
    // Nothing for a thread that has no mark.
    static void leave();
    static bool isInside();
};

} // namespace Quelmarsh::RTK
