// A refine session on the test host: the refine table, the images, the player and the equipment a test
// hands over, and the player's and the server's moves (place, start, clear, draw, reply) in a few words.
#pragma once

#include <string>
#include <vector>

#include "RequestSupport.h"
#include "SessionActions.h"
#include "SkillRecords.h"
#include "TestHost.h"
#include "Ui.h"

namespace th {

inline constexpr int kPlainStone = 20346030;
inline constexpr int kBoundStone = 20346031;

struct EquipSetup {
    int level = 3;           // refine level (record byte 0xEF and IItem::GetRefineLevel)
    bool bound = true;       // a bound equipment uses bound stones without asking
    uint8_t bindQuestion = 1;
    bool refinable = true;
    bool repairable = true;
    int requiredLevel = 60;
    int moneyBase = 1000;
    int position = 3;        // equipment position (the family-refine skills by position)
    int counters[3] = {0, 0, 0};
    int counterCount = 0;
};

class RefineSession {
public:
    using Factory = IEquipRefine* (*)(IKernel*, IModuleManager*, const char*);
    // The module comes from the factory the caller reaches (linked in, or from the loaded library).
    explicit RefineSession(Factory factory);

    // ---- arranging ----
    // Data table 25 row of a level (stones needed, money percent); every level 1..16 exists at the start.
    void SetLevelRow(int level, int stones, int moneyPercent = 100);
    void RemoveLevelRow(int level);
    ItemView* GiveEquipment(int bagCell, const EquipSetup& setup = {});
    ItemView* GiveStones(int bagCell, int type, int count);
    // Every animation image: width, height and frames; index -1 is the hover highlight.
    void SetImage(int index, int width, int height, int frames);
    std::string ImagePath(int index) const;

    // ---- the player ----
    int Drop(int fromControl, int fromCell, int toControl = 7, int toCell = 0);
    int Use(int control, int cell);
    int Lua(const std::string& name, const std::vector<double>& args = {});
    int Answer(int boxId);
    void Start() { Lua(names::EquipRefine::kLuaStart); }
    void PassClearance() { host.Raise(5400, 4, 24); }
    // Draws control 58, then 57; answers what the animation images drew, as "index:frame@x,y" in index order.
    std::string DrawFrame();
    // Starts, passes the clearance and draws until the request is out; answers the draws made.
    int RunToRequest(int maxDraws = 200);
    // Draws until the module is idle again; answers the draws made.
    int DrawUntilIdle(int maxDraws = 200);
    bool Idle();

    // ---- reading back ----
    ItemContainer& Grid() { return *host.items.Container(gw::ContainerId::DialogGrid); }
    ItemContainer& Bag() { return *host.items.Container(gw::ContainerId::Bag); }
    // (container, cell) of the held item a dialog cell's display copy shows; (-1, -1) for none.
    std::pair<int, int> SourceOf(int dialogCell);
    std::vector<std::string> Events(int id) const;
    std::vector<std::pair<int, uint32_t>> Cues() const;

    Host host;
    IEquipRefine* refine = nullptr;
    UiControl* animation = nullptr;
    UiControl* glow = nullptr;
    UiControl* stateControl = nullptr;

private:
    std::vector<size_t> m_drawn;
};

// Writes effect k of a skill record: the effect's id, its kind (1 flat, 2 per mille) and its value.
inline void WriteSkillEffect(std::vector<unsigned char>& record, int k, int id, int kind, int value)
{
    const int at = gw::Skill::Effects + gw::Skill::EffectSize * k;
    gw::WriteField<int16_t>(record.data(), at, static_cast<int16_t>(id));
    gw::WriteField<int8_t>(record.data(), at + 3, static_cast<int8_t>(kind));
    gw::WriteField<int32_t>(record.data(), at + 4, value);
}

} // namespace th
