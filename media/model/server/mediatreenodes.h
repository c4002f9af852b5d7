#pragma once

#include "media/model/server/unode.h"

namespace Quelmarsh::QmMedia
{

// A node of a category vocabulary, with the colour its category shows in.
class CategoryNode : public UNode
{
public:
    QM_DECLARE_CM_CLASS(CategoryNode, UNode)

    CategoryNode() = default;
    CategoryNode(const char8* name, UNode* parent, int32 colorIndex);

    // "ColorIndex", then the node's own keys.
    bool storeAttributes(FAttributes* attributes) override;
    // A missing "ColorIndex" gives -1.
    bool restoreAttributes(FAttributes* attributes) override;
    CategoryNode* clone() const override;

    int32 getColorIndex() const { return colorIndex; }
    void setColorIndex(int32 index) { colorIndex = index; }

private:
    int32 colorIndex = 0;
};

// A node of a type vocabulary, with its General MIDI program and whether transposing
// is locked.
class TypeNode : public UNode
{
public:
    QM_DECLARE_CM_CLASS(TypeNode, UNode)

    TypeNode() = default;
    // Both values keep their low 8 bits.
    TypeNode(const char8* name, UNode* parent, int32 gmProgram, int32 transposeLocked);

    // "gmPrg" and "transposeLock", then the node's own keys.
    bool storeAttributes(FAttributes* attributes) override;
    // The low 8 bits of what is there; a missing "transposeLock" gives 0, a missing
    // "gmPrg" keeps the program.
    bool restoreAttributes(FAttributes* attributes) override;
    TypeNode* clone() const override;

    uint8 getGmProgram() const { return gmPrg; }
    bool isTransposeLocked() const { return transposeLock != 0; }

private:
    uint8 gmPrg = 0;
    uint8 transposeLock = 0;
};

} // namespace Quelmarsh::QmMedia
