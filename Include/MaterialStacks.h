// The two lists IItemLogic::PickMaterialStacks fills: the bag cells of the stacks the host chose and the
// count taken from each, in step. Plain records of int32 (no container of either side's runtime), so the
// library and the host agree on them whatever they were built with.
#pragma once

#include <cstdint>

// One list. The caller sets capacity (the entries it made room for) and filled to 0; the host writes at
// most capacity entries and sets filled to the number it wrote. The caller reads only entries below both.
struct MaterialStackList {
    static constexpr int32_t kCapacity = 120; // one stack per bag cell
    int32_t capacity = kCapacity;
    int32_t filled = 0;
    int32_t entries[kCapacity] = {};

    // What a caller may read, whatever the host wrote into filled.
    int32_t Readable() const
    {
        const int32_t room = capacity < 0 ? 0 : (capacity > kCapacity ? kCapacity : capacity);
        return filled < 0 ? 0 : (filled > room ? room : filled);
    }
};
static_assert(sizeof(MaterialStackList) == 8 + 4 * MaterialStackList::kCapacity);
