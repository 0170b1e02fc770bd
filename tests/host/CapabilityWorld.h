// The host components only the fighting-capability module calls (pets, base-value sources, the pointer
// service) and a builder for the record of an inspected player, with its skill map laid out as the
// library reads it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FightingCapabilityHost.h"
#include "TestHost.h"

namespace th {

class Pet final : public IPet {
public:
    const unsigned char* GW_THISCALL GetNameRecord() override { return hasName ? nameRecord : nullptr; }
    uint64_t GW_THISCALL GetUid() override { return uid; }
    // The name text starts at byte 16 of the record.
    void SetName(const std::string& name);
    unsigned char nameRecord[64] = {};
    bool hasName = true;
    uint64_t uid = 0;
};

class PetManagerHost : public HostModule<PetManager> {
public:
    IPet* GW_THISCALL GetPet(int slot, int) override;
    IItemView* GW_THISCALL GetPetEquipment(int slot, int k) override;
    std::map<int, std::unique_ptr<Pet>> pets;            // by slot
    std::map<std::pair<int, int>, IItemView*> equipment; // (slot, k) -> item
};

template <class S>
class ValueSource : public HostModule<S> {
public:
    int GW_THISCALL GetValue() override
    {
        ++asked;
        return value;
    }
    int value = 0;
    int asked = 0;
};

class PointerServiceHost : public PointerService, public ModulePart {
public:
    void GW_THISCALL TrackPointer(int32_t* x, int32_t* y) override { tracked.push_back({x, y}); }
    std::vector<std::pair<int32_t*, int32_t*>> tracked;
};

// An inspected player's record (0x2c44 bytes), owned by the host.
class InspectedPlayer {
public:
    InspectedPlayer();
    unsigned char* bytes() { return record.data(); }
    unsigned char* summary() { return record.data() + gw::Inspected::Summary; }

    void SetTotal(int32_t total);
    void SetBase(int32_t level, int32_t b, int32_t c, int32_t d, uint8_t e);
    void SetEquipView(int i, IItemView* view);
    // A category with its entries' values (the other two fields of each entry are filled with noise).
    void SetSkills(int category, const std::vector<int32_t>& values);
    void SetCategory6(int32_t value);
    void SetPetCount(int32_t count);
    void SetPet(int k, int32_t line1, int32_t line2, int32_t line3, const char* name, size_t nameBytes);
    void SetContainerCount(int32_t count);
    void SetContainer(int k, int32_t grade, int32_t byte, int32_t level, int32_t key, const char* name,
                      size_t nameBytes);
    // Writes the map header: {reserved, nodes, count}.
    void Publish();

    std::vector<unsigned char> record;
    std::map<int, std::vector<gw::InspectedSkillEntry>> entries;
    std::vector<gw::InspectedSkillNode> nodes;
};

// Registers the capability module's own components with the host under their clear names.
struct CapabilityWorld {
    explicit CapabilityWorld(Host& host);
    PetManagerHost pets;
    ValueSource<BaseValueSourceA> sourceA;
    ValueSource<BaseValueSourceB> sourceB;
    ValueSource<BaseValueSourceC> sourceC;
    PointerServiceHost pointer;
};

} // namespace th
