// Gem compose and gem decompose sessions on the test host: gems and charms a test hands the player, the two
// dialogs' moves (drop, use, Lua, draw, reply) in a few words, and the modules that keep the gem dialogs
// closed while they are open.
#pragma once

#include <string>
#include <vector>

#include "BusyModule.h"
#include "RefineHost.h"
#include "TestHost.h"
#include "Ui.h"

namespace th {

// Template fields of a gem as the gem dialogs read them.
inline constexpr int kGemCategoryOffset = 0x22c;
inline constexpr int kDecomposableOffset = 0x247;
inline constexpr int kComposeResultOffset = 0x248;
inline constexpr int kComposeCharmBase = 21331000;   // + 10 x level
inline constexpr int kDecomposeCharmBase = 21331990; // + 10 x level

struct GemAttrSetup {
    int kind, high, low;
};

struct ComposeGem {
    int level = 3;
    int typeId = 0; // 0: 20000000 + 100 x level + bag cell
    bool bound = false;
    int count = 1;
    int locked = 0;
    int category = 0;
    int useClass = 0;
    int resultBase = 3001;
    bool decomposable = true;
    std::vector<GemAttrSetup> attrs = {{5, 0, 120}, {9, 1, 7}};
    int attrCount = -1000; // -1000: the number of attrs
};

// The two modules under the names the busy check asks for.
struct BusyModules {
    explicit BusyModules(Host& host);
    BusyModule<IStoneSplit> removal;
    BusyModule<IEquipRaise> raise;
};

// A gem of that arranged in a bag cell, with its attributes in the record's equipment part.
ItemView* GiveGem(Host& host, int bagCell, const ComposeGem& arranged);
// A charm (ordinary item) of a use code in a bag cell.
ItemView* GiveCharm(Host& host, int bagCell, int typeId, int useCode, bool bound = false, int count = 1);

// Data table 10 holds the type (a preview can be made); its template views carry a link.
void AllowPreview(Host& host, int typeId);
// The same for both preview types of a compose result base (10 x base and + 1), when they are type ids.
void AllowPreviewOf(Host& host, int resultBase);

// Cues played (the script events of one id: EventArgs in SessionActions.h).
std::vector<uint32_t> CueCodes(const Host& host);

class ComposeSession {
public:
    using Factory = IEquipCardCompose* (*)(IKernel*, IModuleManager*, const char*);
    // The module comes from the factory the caller reaches (linked in, or from the loaded library). Loads the
    // interface and, when open, opens the dialog (skill mode as given).
    explicit ComposeSession(Factory factory, bool open = true, bool skillMode = false);

    // ---- arranging ----
    ItemView* GiveGem(int bagCell, const ComposeGem& arranged = {}) { return th::GiveGem(host, bagCell, arranged); }
    // Four gems alike (one type) from bag cells 10..13, used into cells 0..3.
    void PlaceFour(const ComposeGem& arranged = {});
    // Data table 10 holds the type (a preview can be made); its template views carry a link.
    void AllowPreview(int typeId);
    void SetGemLevelRow(int level, int composeCost, int decomposeCost);
    // Animation image 0..7 (or -1 the attribute mark, -2 the incomplete mark).
    void SetImage(int index, int width, int height, int frames);
    std::string ImagePath(int index) const;
    Image* ImageOf(int index) const { return Images().Find(ImagePath(index)); }

    // ---- the player ----
    int Drop(int fromControl, int fromCell, int toControl = 7, int toCell = 0);
    int Use(int control, int cell);
    int Lua(const std::string& name, const std::vector<double>& args = {});
    void Start() { Lua(names::EquipCardCompose::kLuaStart); }
    bool Idle();
    // Draws control 58, then 57; answers the animation images' draws as "index:frame@x,y" in index order.
    std::string DrawFrame();
    std::vector<std::string> DrawUntilIdle(int maxDraws = 400);
    int DrawCell(int cell, int x = 0, int y = 0, int w = 40, int h = 40);
    std::string Tooltip(int cell, int* answer = nullptr);

    // ---- reading back ----
    ItemContainer& Grid() { return *host.items.Container(gw::ContainerId::DialogGrid); }
    std::pair<int, int> SourceOf(int dialogCell);
    std::vector<std::string> Events(int id) const { return EventArgs(host, id); }
    std::vector<uint8_t> LastRequest() const;

    Host host;
    IEquipCardCompose* compose = nullptr;
    UiControl* animation = nullptr;
    UiControl* glow = nullptr;
};

class DecomposeSession {
public:
    using Factory = IEquipCardDecompose* (*)(IKernel*, IModuleManager*, const char*);
    // Loads the interface and, when open, opens the dialog through the NPC service.
    explicit DecomposeSession(Factory factory, bool open = true);

    ItemView* GiveGem(int bagCell, const ComposeGem& arranged = {}) { return th::GiveGem(host, bagCell, arranged); }
    int Drop(int fromControl, int fromCell, int toControl = 7, int toCell = 4);
    int Use(int control, int cell);
    int Lua(const std::string& name, const std::vector<double>& args = {});
    void OpenByService() { host.Raise(3100, 9, 0, 102); }

    ItemContainer& Grid() { return *host.items.Container(gw::ContainerId::DialogGrid); }
    std::vector<std::string> Events(int id) const { return EventArgs(host, id); }
    std::vector<uint8_t> LastRequest() const;

    Host host;
    IEquipCardDecompose* decompose = nullptr;
};

} // namespace th
