// God-bless cast and attribute transfer sessions on the test host: the equipment, talismans and scrolls a
// test hands over, data tables 77, 88 and 40, an effect service that logs every call in order, a material
// search for the scrolls, a tick counter the test steps by hand, and the player's and the server's moves
// (open, drag, right-click, press, answer a box, draw, reply) in a few words.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform.h"
#include "RefineHost.h"
#include "RequestSupport.h"
#include "TestHost.h"
#include "Ui.h"

namespace th {

inline constexpr int kCastControl = 1652;
inline constexpr int kMergeControl = 1650;
inline constexpr int kScrollType = 20732010;

// The tick counter the library reads while a session lives, when the session was given the library's
// tick-source setter (the tests link the library in; the demo, which loads it, waits real time instead).
using TickSetter = gw::TickSource (*)(gw::TickSource);
void SetNow(uint32_t now);
uint32_t Now();

// An effect object made by LoggingEffects; one without the function part when the service is told so.
class LoggedEffect : public IEffect {
public:
    LoggedEffect(class LoggingEffects& owner, int n) : number(n), m_owner(owner) {}
    virtual ~LoggedEffect() = default;
    void GW_THISCALL Release() override;
    int number;
    int released = 0;

protected:
    LoggingEffects& m_owner;
};

class LoggedFuncEffect : public LoggedEffect, public IEffectFunc {
public:
    using LoggedEffect::LoggedEffect;
    void GW_THISCALL Prepare() override;
    int prepared = 0;
};

// The effect service: every call in order in the log ("create #1 GZ60_31103.eff 0 -1 0 80", "prepare #1",
// "play #1 = 11", "draw 11 at 30,40", "stop 11", "release #1"). Handles are 10 + the effect's number.
class LoggingEffects : public IEffectMgr, public ModulePart {
public:
    IEffect* GW_THISCALL CreateEffect(const char* effectFile, int a, int loops, float b, int c, int d) override;
    IScreenEffect* GW_THISCALL CreateEffectAt(const char*, int*, int, int, unsigned int) override { return nullptr; }
    int GW_THISCALL PlayEffect(IEffect* effect, int a, int b, int c) override;
    void GW_THISCALL StopEffect(int handle) override;
    void GW_THISCALL DrawEffect(int handle, int x, int y) override;

    // The entries of the log since the mark, and a new mark.
    std::vector<std::string> Since(size_t& mark) const;

    bool failCreate = false;  // CreateEffect answers null
    bool withoutFunc = false; // the effects made lack IEffectFunc
    std::vector<std::unique_ptr<LoggedEffect>> made;
    std::vector<std::string> log;
    std::vector<int> drawnHandles;
    bool logDraws = true;
};

struct CastEquipment {
    int castKind = 197;
    int rangeKeys[2] = {0, 0};
    bool bound = true;
    int count = 1;
    // Up to two current cast attributes: id, type, value (a larger count may be claimed).
    std::vector<gw::CastAttr> attrs;
    int claimedCount = -1; // -1: the number of attrs
    bool refused = false;  // CheckItem answers 1
    int kind = gw::ItemKind::Equipment;
    bool withTemplate = true;
};

struct RangeEntry {
    uint8_t attributeId;
    uint16_t base;
};

// What both dialogs share: the host, the tick counter, the effect service and the player's gestures.
class DialogSession {
public:
    explicit DialogSession(TickSetter ticks);
    ~DialogSession();

    // ---- the player and the host ----
    int Lua(const std::string& name);
    int Moved(int fromContainer, int fromIndex, int toContainer, int toIndex);
    int Use(int control, int cell);
    int Press(int button) { return host.Raise(2600, 1301, button); }
    int Confirm(int box, int option) { return host.Raise(3100, 5, box, option); }
    int Select(int box, int option) { return host.Raise(3100, 7, box, option); }
    int Cancel(int box) { return host.Raise(3100, 8, box); }
    int AnswerMessage(int number, int confirmed) { return host.Raise(3900, 2, number, confirmed); }
    int OpenService(int service) { return host.Raise(3100, 9, 0, service); }
    // A cell draw of the control at {x, y, w, h}.
    int Draw(int control, int cell, int x = 10, int y = 20, int w = 40, int h = 30);
    int Query(int control, int cell, std::vector<unsigned char>* answered = nullptr);
    std::string Tooltip(int control, int cell, int* answer = nullptr);

    // ---- reading back ----
    std::vector<std::string> Events(int id) const;
    // Every script event since the mark as "id:args", and a new mark.
    std::vector<std::string> EventsSince(size_t& mark) const;
    std::vector<uint8_t> LastRequestBytes() const;
    int LastService() const;
    std::vector<uint8_t> RequestBytes(int n) const; // the n-th request sent (0 first)
    std::vector<int> Messages() const { return host.remind.messages; }
    std::vector<std::string> OwnTexts() const;
    // ChoiceAccepted events posted by the module: their p0.
    std::vector<int> Accepted() const;
    // Display copies and previews the module made, released or not.
    std::vector<ItemView*> MadeViews(int kind) const;

    // The effect service outlives the host, whose modules release their effects when they go.
    LoggingEffects effects;
    Host host;
    IModule* module = nullptr;
    int moduleId = 0;

protected:
    void Start(IModule* created, int id);

private:
    TickSetter m_ticks;
};

class CastSession : public DialogSession {
public:
    using Factory = IEquipGodBlessCast* (*)(IKernel*, IModuleManager*, const char*);
    explicit CastSession(Factory factory, TickSetter ticks = nullptr);

    // ---- arranging ----
    ItemView* GiveEquipment(int bagCell, const CastEquipment& e = {});
    ItemView* GiveTalisman(int bagCell, int typeId, int useCode, bool bound, int kind = gw::ItemKind::Ordinary);
    void AddRangeRow(int key, const std::vector<RangeEntry>& entries);
    void Open() { Lua(names::EquipGodBlessCast::kLuaOpenUi); }
    void Close() { Lua(names::EquipGodBlessCast::kLuaCloseUi); }
    // Drags the bag item into the dialog.
    int Place(int bagCell, int targetIndex = 0) { return Moved(1, bagCell, kCastControl, targetIndex); }
    int CastReply(int16_t result, const std::vector<uint8_t>& roll = {});
    int DrawCell() { return Draw(kCastControl, 0); }

    IEquipGodBlessCast* cast = nullptr;
};

struct MergeEquipment {
    int typeId = 0;
    int quality = 0;
    int count = 1;
    bool bound = false;
    int kind = gw::ItemKind::Equipment;
    bool refused = false;
};

class MergeSession : public DialogSession {
public:
    using Factory = IEquipAttrMerge* (*)(IKernel*, IModuleManager*, const char*);
    explicit MergeSession(Factory factory, TickSetter ticks = nullptr);

    // ---- arranging ----
    ItemView* GiveEquipment(int bagCell, const MergeEquipment& e);
    void AddPair(int oldType, int newType, int defaultQuality = 0, int scrolls0 = 0, int scrolls1 = 0);
    void AddExchangeRow(int key, int defaultQuality);
    // Scroll stacks for the material search: each unit is one key {1, 0xFF, cell, 1}.
    void GiveScrolls(int bagCell, int count, bool bound);
    void Open() { Lua(names::EquipAttrMerge::kLuaOpenUi); }
    void Close() { Lua(names::EquipAttrMerge::kLuaCloseUi); }
    int Place(int bagCell, int targetIndex) { return Moved(1, bagCell, kMergeControl, targetIndex); }
    int PreviewReply(int16_t result, const std::vector<uint8_t>& record);
    int TransferReply(int16_t result) { return host.Reply(result, gw::Op::Transfer); }

    struct PickCall {
        int countIn, needed, kind, preferBound;
    };
    std::vector<PickCall> picks;
    // A host that claims a count of keys other than what it wrote (empty: honest).
    std::optional<int> claimedPickCount;

    IEquipAttrMerge* merge = nullptr;
};

} // namespace th
