// An embroidery session on the test host: fashion items and materials in the bag, the frame image, a clock
// the test steps by hand, and the player's and the server's moves (open a page, place, arm, apply, call the
// script's functions, draw, answer) in a few words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RefineHost.h"
#include "TestHost.h"

namespace th {

inline constexpr int kShuttle = 210, kEmbroidering = 211, kRubbing = 212, kClearing = 213, kCutting = 214;

struct FashionHole {
    int8_t index = 0;
    int8_t state = 0; // 2 = embroidered
    int8_t attribute = 0;
    uint16_t value = 0;
};

struct FashionSetup {
    int typeId = 30100001;
    bool fashion = true;   // template byte 0x24 = 6
    int kind = gw::ItemKind::Equipment;
    bool bound = false;
    bool timed = false;    // template byte 0x307
    int32_t seconds = 0;   // seconds left of a timed item
    uint8_t splitValue = 7; // template byte 0x790
    int8_t holeCount = 0;
    FashionHole holes[3];
};

// The library's own hooks a session needs to step time, when the library is linked in (the demo, which
// loads the library by its file, runs on the system's tick counter instead).
struct EmbroiderLibraryHooks {
    uint32_t (*(*setTickSource)(uint32_t (*)()))() = nullptr; // gw::SetTickSource (answers the source it replaced)
    void (*forgetDrawState)() = nullptr;
};

class EmbroiderSession {
public:
    using Factory = IEquipEmbroider* (*)(IKernel*, IModuleManager*, const char*);
    explicit EmbroiderSession(Factory factory, EmbroiderLibraryHooks hooks = {}, int frames = 5);
    ~EmbroiderSession();

    // ---- arranging ----
    ItemView* GiveFashion(int bagCell, const FashionSetup& setup = {});
    // A material of that use code (type 20700000 + code), of kind 17 unless told.
    ItemView* GiveMaterial(int bagCell, int useCode, int count, bool bound = false, int kind = gw::ItemKind::Material);
    ItemView* GiveRubbing(int bagCell, int8_t attribute, int32_t value);
    // The host's choice of shuttle stacks: answer, cells and counts (written in step, at most the lists' room).
    void PickAnswers(int answer, const std::vector<int>& cells, const std::vector<int>& counts);
    static std::string FrameImagePath();
    // The clock the library reads (milliseconds), when the hooks are given.
    static uint32_t now;

    // ---- the player ----
    int Service(int number) { return host.Raise(3100, 9, 0, number); }
    int Use(int bagCell, int control = 1);
    int Drop(int bagCell, int fromControl = 1, int toControl = 7, int toCell = 0);
    int Arm(IItemView* item, int useCode, int container = 1, int useClass = 58);
    int CancelUse() { return host.Raise(3300, 19); }
    int Apply(IItemView* material, IItemView* target, int container = 1);
    int CursorQuery(std::vector<unsigned char>& record);
    int CellQuery(std::vector<unsigned char>& record, int control = 7);
    int Answer(int a, int b, int box);
    // Calls a Lua function with number arguments; answers its result count (-1 unknown).
    int Lua(const std::string& name, const std::vector<double>& args = {});
    // The result left on the stack: "nil", a number, or "{key=value,...}" in the keys' order given.
    std::string Result(const std::vector<std::string>& keys = {});
    // Draws a grid cell with the record {x, y, w, h, control, cell}; answers the callback's answer.
    int Draw(int cell, int x = 100, int y = 200, int w = 36, int h = 36, int control = 7);
    // "frame@x,y" for each frame the image drew since the last call, space-separated.
    std::string Drawn();
    int InventoryChanged() { return host.Raise(3300, 12); }
    int Reply(int16_t result, uint8_t operation, const std::vector<uint8_t>& data = {})
    {
        return host.Reply(result, operation, data);
    }

    // ---- reading back ----
    ItemContainer& Grid() { return *host.items.Container(gw::ContainerId::DialogGrid); }
    ItemContainer& Bag() { return *host.items.Container(gw::ContainerId::Bag); }
    std::vector<std::string> Events(int id) const;
    // Every script event as "id(args)" since the last call.
    std::vector<std::string> NewEvents();
    // The type a grid cell shows, 0 when empty; for a display copy the bag cell it is tied to is in source.
    int CellType(int cell);
    int CellSource(int cell);
    // The count the grid was given with the last put into that cell.
    int CellCount(int cell);
    std::vector<uint8_t> LastRequestBytes(int* service = nullptr) const;

    Host host;
    IEquipEmbroider* module = nullptr;
    Image* image = nullptr;

private:
    EmbroiderLibraryHooks m_hooks;
    size_t m_drawn = 0;
    size_t m_seenEvents = 0;
    std::vector<std::vector<int32_t>> m_places; // kept alive for the events that point at them
};

} // namespace th
