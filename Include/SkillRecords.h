// The host's skill level record (ISkillRecords::FindSkillRecord, IPlayerSkill::GetRecord), read by name.
// A record names the skill points one use of the skill costs and six effect entries; a feature adds up
// the values of the entries that carry its effect id, flat and per-mille values apart.
#pragma once

#include <algorithm>
#include <cstdint>

#include "ItemRecords.h"

namespace gw {

namespace Skill {
inline constexpr int PointsPerUse = 0x9A;
inline constexpr int Effects = 0x2F8;
inline constexpr int EffectSize = 15;
inline constexpr int EffectCount = 6;
// within one effect entry
inline constexpr int EffectId = 0x0;   // int16
inline constexpr int EffectKind = 0x3; // int8
inline constexpr int EffectValue = 0x4; // int32
inline constexpr int RecordSize = Effects + EffectCount * EffectSize;
} // namespace Skill

namespace SkillEffectKind {
inline constexpr int Flat = 1;
inline constexpr int PerMille = 2;
} // namespace SkillEffectKind

} // namespace gw

// Opaque host bytes; only the fields above are read.
struct SkillLevelRecord {
    unsigned char bytes[gw::Skill::RecordSize];
};

namespace gw {

inline const unsigned char* skillBytes(const SkillLevelRecord* r) { return r ? r->bytes : nullptr; }

inline int32_t skillPointsPerUse(const SkillLevelRecord* r)
{
    return ReadField<int32_t>(skillBytes(r), Skill::PointsPerUse);
}

struct SkillEffect {
    int16_t id;
    int8_t kind; // SkillEffectKind; other values are ignored
    int32_t value;
};

// k is 0..5.
inline SkillEffect skillEffect(const SkillLevelRecord* r, int k)
{
    if (k < 0 || k >= Skill::EffectCount)
        return {0, 0, 0};
    const int at = Skill::Effects + Skill::EffectSize * k;
    return {ReadField<int16_t>(skillBytes(r), at + Skill::EffectId),
            ReadField<int8_t>(skillBytes(r), at + Skill::EffectKind),
            ReadField<int32_t>(skillBytes(r), at + Skill::EffectValue)};
}

struct SkillEffectSums {
    int32_t flat = 0;
    int32_t perMille = 0;
};

// The flat and per-mille sums over the entries with that effect id; added wide, kept within int32.
inline SkillEffectSums sumSkillEffects(const SkillLevelRecord* r, int effectId)
{
    int64_t flat = 0, perMille = 0;
    for (int k = 0; r && k < Skill::EffectCount; ++k) {
        const SkillEffect e = skillEffect(r, k);
        if (e.id != effectId)
            continue;
        if (e.kind == SkillEffectKind::Flat)
            flat += e.value;
        else if (e.kind == SkillEffectKind::PerMille)
            perMille += e.value;
    }
    auto clamp32 = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return {clamp32(flat), clamp32(perMille)};
}

} // namespace gw
