// The reputation module's records: the definition table's row, the hundred values handed over by value,
// and the host's int32 vector that ListReputationIds fills.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ItemRecords.h"

// One row of the reputation definition table (key: the id, 4 bytes), read by name through the accessors.
struct ReputationRow {
    unsigned char bytes[1552];
};
static_assert(sizeof(ReputationRow) == 1552);

// The hundred values, passed by value (400 bytes on the stack).
struct ReputationValues {
    int32_t values[100];
};
static_assert(sizeof(ReputationValues) == 400);

// The host's vector of int32 as its compiler lays it out: three element pointers (first, end of the
// elements, end of the storage). The library appends only within the storage the host reserved: it writes
// at `last` and moves it on while last < capacityEnd, and never allocates or frees the host's memory.
struct HostIntVector {
    int32_t* first;
    int32_t* last;
    int32_t* capacityEnd;
};
static_assert(sizeof(void*) != 4 || sizeof(HostIntVector) == 12);

namespace gw {

namespace RepRow {
inline constexpr int Id = 0;        // int32
inline constexpr int Name = 4;      // NUL-terminated GBK text
inline constexpr int NameSize = 1316; // up to the row value
inline constexpr int RowValue = 1320; // int32
inline constexpr int Levels = 1368;   // ReputationLevel[5], 36 bytes each
inline constexpr int LevelSize = 36;
inline constexpr int LevelMin = 0;       // int32
inline constexpr int LevelName = 4;      // char[32], not always terminated
inline constexpr int LevelNameSize = 32;
inline constexpr int LevelCount = 5;
inline constexpr int Max = 1548; // int32 the top of level 4
} // namespace RepRow
static_assert(RepRow::Name + RepRow::NameSize == RepRow::RowValue);
static_assert(RepRow::Levels + RepRow::LevelCount * RepRow::LevelSize == RepRow::Max);
static_assert(RepRow::Max + 4 == sizeof(ReputationRow));

inline constexpr int kReputationCount = 100;

inline int32_t reputationId(const unsigned char* row) { return ReadField<int32_t>(row, RepRow::Id); }
inline int32_t reputationRowValue(const unsigned char* row) { return ReadField<int32_t>(row, RepRow::RowValue); }
inline int32_t reputationMax(const unsigned char* row) { return ReadField<int32_t>(row, RepRow::Max); }
// Level 0..4's min; level 5's min is the max.
inline int32_t levelMin(const unsigned char* row, int level)
{
    if (level == RepRow::LevelCount)
        return reputationMax(row);
    if (level < 0 || level > RepRow::LevelCount)
        return 0;
    return ReadField<int32_t>(row, RepRow::Levels + RepRow::LevelSize * level + RepRow::LevelMin);
}

// Copies a text field of at most `limit` bytes into out (always terminated, cut to out's room).
template <size_t N>
inline const char* copyRowText(char (&out)[N], const unsigned char* field, size_t limit)
{
    size_t n = 0;
    if (field)
        while (n < limit && n < N - 1 && field[n] != 0)
            ++n;
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>(field[i]);
    out[n] = '\0';
    return out;
}

using ReputationName = char[RepRow::NameSize + 1];
using LevelName = char[RepRow::LevelNameSize + 1];

inline const char* reputationName(const unsigned char* row, ReputationName& out)
{
    return copyRowText(out, row ? row + RepRow::Name : nullptr, RepRow::NameSize);
}
// A full 32-byte name has no terminator: it is read within its 32 bytes.
inline const char* levelName(const unsigned char* row, int level, LevelName& out)
{
    const bool valid = row && level >= 0 && level < RepRow::LevelCount;
    return copyRowText(out, valid ? row + RepRow::Levels + RepRow::LevelSize * level + RepRow::LevelName : nullptr,
                       RepRow::LevelNameSize);
}

} // namespace gw
