/*
 * Turns a text of flag letters into a number by giving each known letter its own bit and joining
 * the bits with OR.
 */
#include "media/content/documents/valueflagletters.h"

namespace Quelmarsh::QmMedia
{

namespace
{

uint32 flagOfLetter(char8 letter)
{
    switch (letter)
    {
    case 'h':
        return 1;
    case 'w':
        return 2;
    case 'u':
        return 4;
    case 't':
        return 8;
    case 'a':
        return 16;
    case 'd':
        return 32;
    case 'p':
        return 64;
    default:
        return 0;
    }
}

} // namespace

uint32 valueFlagsFromLetters(const char8* letters)
{
    uint32 flags = 0;
    // "hut" gives 1 | 4 | 8 = 13 and "huth" the same 13. Case matters: "H" falls to the default
    // and adds 0.
    for (const char8* letter = letters; letter && *letter; ++letter)
        flags |= flagOfLetter(*letter);
    return flags;
}

} // namespace Quelmarsh::QmMedia
