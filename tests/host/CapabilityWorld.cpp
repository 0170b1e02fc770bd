/*
 * Fakes the pets, pet equipment and inspected-player data that the fighting-capability module
 * reads. An inspected player is one flat byte buffer: the setters write fields straight to their
 * offsets, and the summary is a region inside the same buffer. Skills are the exception, since
 * they live in separate vectors and the buffer holds only addresses of them, which Publish
 * refreshes. CapabilityWorld registers its own members with the host, so it must live as long as
 * the host may call them.
 */
#include "CapabilityWorld.h"

#include <algorithm>
#include <cstring>

namespace th {

void Pet::SetName(const std::string& name)
{
    // Clearing first removes the tail of a longer earlier name.
    std::memset(nameRecord, 0, sizeof(nameRecord));
    // At most 47 bytes are copied (64 - 17), filling bytes 16 to 62, so byte 63 stays zero and
    // ends the text even when a name is cut.
    std::memcpy(nameRecord + 16, name.data(), std::min(name.size(), sizeof(nameRecord) - 17));
}

IPet* GW_THISCALL PetManagerHost::GetPet(int slot, int)
{
    auto it = pets.find(slot);
    // The map keeps ownership; the caller gets a borrowed pointer, or null for a slot without a
    // pet.
    return it == pets.end() ? nullptr : it->second.get();
}

IItemView* GW_THISCALL PetManagerHost::GetPetEquipment(int slot, int k)
{
    auto it = equipment.find({slot, k});
    return it == equipment.end() ? nullptr : it->second;
}

InspectedPlayer::InspectedPlayer() : record(static_cast<size_t>(gw::Inspected::Size), 0) { Publish(); }

void InspectedPlayer::SetTotal(int32_t total) { gw::WriteField<int32_t>(bytes(), gw::Inspected::Total, total); }

void InspectedPlayer::SetBase(int32_t level, int32_t b, int32_t c, int32_t d, uint8_t e)
{
    namespace S = gw::InspectedSummary;
    gw::WriteField<int32_t>(summary(), S::LevelPart, level);
    gw::WriteField<int32_t>(summary(), S::PartB, b);
    gw::WriteField<int32_t>(summary(), S::PartC, c);
    gw::WriteField<int32_t>(summary(), S::PartD, d);
    gw::WriteField<uint8_t>(summary(), S::PartE, e);
}

void InspectedPlayer::SetEquipView(int i, IItemView* view)
{
    // The record stores addresses in 32 bits, so a view pointer survives only where pointers are
    // that wide.
    gw::WriteField<uint32_t>(bytes(), gw::Inspected::EquipViews + 4 * i,
                             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(view)));
}

void InspectedPlayer::SetSkills(int category, const std::vector<int32_t>& values)
{
    auto& list = entries[category];
    list.clear();
    for (int32_t v : values)
        list.push_back({0x5a5a5a5a, v, -0x5a5a5a5a});
    // Refilling the list may have moved its storage, so the nodes must be rebuilt. A category
    // given no values stays in the map with count 0 and a null list.
    Publish();
}

void InspectedPlayer::SetCategory6(int32_t value) { gw::WriteField<int32_t>(bytes(), 0x25e0, value); }

void InspectedPlayer::SetPetCount(int32_t count)
{
    // Written independently of SetPet, so the count can differ from the number of entries filled
    // in.
    gw::WriteField<int32_t>(summary(), gw::InspectedSummary::PetCount, count);
}

void InspectedPlayer::SetPet(int k, int32_t line1, int32_t line2, int32_t line3, const char* name, size_t nameBytes)
{
    namespace S = gw::InspectedSummary;
    unsigned char* entry = summary() + S::Pets + S::PetEntrySize * k;
    gw::WriteField<int32_t>(entry, 0, line1);
    gw::WriteField<int32_t>(entry, 4, line2);
    gw::WriteField<int32_t>(entry, 8, line3);
    // A name of PetNameSize bytes or more fills the field with no terminator added; a shorter one
    // leaves the bytes after it as they were.
    std::memcpy(entry + S::PetName, name, std::min<size_t>(nameBytes, S::PetNameSize));
}

void InspectedPlayer::SetContainerCount(int32_t count)
{
    gw::WriteField<int32_t>(summary(), gw::InspectedSummary::ContainerCount, count);
}

void InspectedPlayer::SetContainer(int k, int32_t grade, int32_t byte, int32_t level, int32_t key, const char* name,
                                   size_t nameBytes)
{
    namespace S = gw::InspectedSummary;
    unsigned char* entry = summary() + S::Containers + S::ContainerEntrySize * k;
    const int32_t parts[4] = {grade, byte, level, key};
    for (int i = 0; i < 4; ++i)
        gw::WriteField<int32_t>(entry, 4 * i, parts[i]);
    // Container names sit in their own array outside the summary, with their own stride but the
    // same index k.
    std::memcpy(bytes() + gw::Inspected::ContainerNames + gw::Inspected::ContainerNameSize * k, name,
                std::min<size_t>(nameBytes, gw::Inspected::ContainerNameSize));
}

void InspectedPlayer::Publish()
{
    nodes.clear();
    for (auto& [category, list] : entries)
        nodes.push_back({category, static_cast<int32_t>(list.size()), list.empty() ? nullptr : list.data()});
    namespace H = gw::InspectedSkillMapHeader;
    unsigned char* header = bytes() + gw::Inspected::SkillMap;
    gw::WriteField<uint32_t>(header, H::Reserved, 0xfeedf00du);
    // Taken after the loop, because adding nodes can move the vector.
    gw::WriteField<uint32_t>(header, H::Nodes,
                             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nodes.empty() ? nullptr : nodes.data())));
    gw::WriteField<int32_t>(header, H::Count, static_cast<int32_t>(nodes.size()));
}

CapabilityWorld::CapabilityWorld(Host& host)
{
    namespace n = th::names::FightingCapability;
    host.hub.Register(n::kPetManager, &pets);
    // PointerServiceHost has two bases; the cast chooses which one's address is registered.
    host.hub.Register(n::kPointerService, static_cast<ModulePart*>(&pointer));
    host.hub.Register(n::kBaseSourceA, &sourceA);
    host.hub.Register(n::kBaseSourceB, &sourceB);
    host.hub.Register(n::kBaseSourceC, &sourceC);
}

} // namespace th
