// A saved-outfit session on the test host: the outfit channel, the send context, the confirmation service,
// the selection anchor and effect, the backdrop, the preview actors with their models, and the preview
// items behind the grid's views, all writing their calls into one ordered log; the player's and the
// server's moves (select, drop, use, click, tooltip, draw, list reply, rename reply, confirmation) in a few words.
#pragma once

#include <cstdarg>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OutfitHost.h"
#include "TestHost.h"

namespace th {

// One ordered log of the calls the outfit components receive ("model1001.ResetPart(3,6)").
class CallLog {
public:
    void Add(const char* format, ...);
    void Clear() { lines.clear(); }
    // The lines that start with the prefix, in order.
    std::vector<std::string> With(const std::string& prefix) const;
    bool recording = true; // off in the benchmarks: the calls are then only counted
    long long calls = 0;
    std::vector<std::string> lines;
};

class OutfitChannel : public HostModule<IOutfitChannel> {
public:
    void GW_THISCALL Send(int a, int message, const unsigned char* buffer, int constant, int valueA,
                          int valueB) override;
    struct Sent {
        int a, message, constant, valueA, valueB;
        std::vector<unsigned char> bytes; // the whole buffer (kOutfitMessageSize bytes)
    };
    std::vector<Sent> sent;
    bool recording = true;
    long long sends = 0;
};

class OutfitSendContext : public IOutfitSendContext, public ModulePart {
public:
    void GW_THISCALL GetSendValues(int* valueA, int* valueB, int c) override;
    int valueA = 0x1234, valueB = -7;
    int asked = 0;
    int lastC = -1;
};

class EquipConfirm : public HostModule<IEquipConfirm> {
public:
    uint8_t GW_THISCALL NeedsConfirmation(int a, int container, int bagCell) override;
    uint8_t answer = 0;
    std::vector<std::vector<int>> asked; // (a, container, cell)
};

class SelectionAnchor : public ISelectionAnchor, public ModulePart {
public:
    const int32_t* GW_THISCALL GetAnchorRect() override { return answersNull ? nullptr : rect; }
    int32_t rect[4] = {5, 7, 30, 30};
    bool answersNull = false;
};

class ScreenEffect final : public IScreenEffect {
public:
    explicit ScreenEffect(CallLog& log) : m_log(log) {}
    void GW_THISCALL SetPosition(int x, int y) override { m_log.Add("effect.SetPosition(%d,%d)", x, y); }
    void GW_THISCALL Update(int value) override { m_log.Add("effect.Update(%d)", value); }
    void GW_THISCALL Draw() override { m_log.Add("effect.Draw()"); }

private:
    CallLog& m_log;
};

class OutfitEffectMgr : public EffectMgr {
public:
    explicit OutfitEffectMgr(CallLog& log) : m_log(log) {}
    IScreenEffect* GW_THISCALL CreateEffectAt(const char* file, int position[2], int a, int b,
                                              unsigned int c) override;
    std::vector<std::unique_ptr<ScreenEffect>> screenEffects;
    std::vector<std::string> screenEffectFiles;
    bool refuses = false;

private:
    CallLog& m_log;
};

class Backdrop : public IBackdrop {
public:
    explicit Backdrop(CallLog& log) : m_log(log) {}
    void GW_THISCALL Draw(int x, int y, int a) override { m_log.Add("backdrop.Draw(%d,%d,%d)", x, y, a); }

private:
    CallLog& m_log;
};

class OutfitEntityMgr : public EntityMgr {
public:
    explicit OutfitEntityMgr(CallLog& log) : backdrop(log) {}
    IBackdrop* GW_THISCALL GetBackdrop() override { return hasBackdrop ? &backdrop : nullptr; }
    Backdrop backdrop;
    bool hasBackdrop = true;
};

// A model answers its own storage for GetPosition.
class ActorModel final : public IActorModel {
public:
    ActorModel(CallLog& log, int id) : m_log(log), m_id(id) {}
    void GW_THISCALL SetPosition(int x, int y) override;
    const int32_t* GW_THISCALL GetPosition() override;
    void GW_THISCALL SetSceneFlag(int flag) override;
    void GW_THISCALL GetExtent(int out[4], int a) override;
    void GW_THISCALL SetRotation(float degrees) override;
    float GW_THISCALL GetRotation() override;
    void GW_THISCALL Render(int a, int b, int c, int d, float degrees) override;
    void GW_THISCALL SetBaseAppearance(int appearanceA, int appearanceB) override;
    void GW_THISCALL PutOnItem(const unsigned char* itemTemplate, int appearanceB, int appearanceA,
                               int refineLevel) override;
    void GW_THISCALL ResetPart(int position, int appearanceB) override;

    int32_t position[2] = {400, 300};
    float rotation = 15.0f;
    bool positionAnswersNull = false;

private:
    CallLog& m_log;
    int m_id;
};

class ModelActor final : public Actor {
public:
    IActorModel* GW_THISCALL GetModel() override { return model.get(); }
    std::unique_ptr<ActorModel> model;
};

// Actors made by CreateActor stay findable until the test drops them (as the host does when the preview
// world goes away); a dropped actor is kept aside so a test can see that nothing used it afterwards.
class OutfitActorMgr : public ActorMgr {
public:
    explicit OutfitActorMgr(CallLog& log) : m_log(log) {}
    IActor* GW_THISCALL CreateActor(int id, int a, int b, int appearanceA, int appearanceB, int c) override;
    IActor* GW_THISCALL FindActor(int id) override;
    int GW_THISCALL NewActorId() override;
    void Drop(int id);
    ModelActor* Made(int id);

    std::map<int, std::unique_ptr<ModelActor>> made;
    std::vector<std::unique_ptr<ModelActor>> dropped;
    bool refusesCreate = false;
    bool makesModels = true;
    int nextId = 1001;

private:
    CallLog& m_log;
};

// The preview control 39: its queries and commands go into the log.
class PreviewControl final : public UiControl {
public:
    explicit PreviewControl(CallLog& log) : m_log(log) {}
    float GW_THISCALL QueryFloatA() override;
    float GW_THISCALL QueryFloatB() override;
    int* GW_THISCALL GetRect(int out[4]) override;
    void GW_THISCALL GetProperty(UiCommand* command) override;
    bool rectAnswersNull = false;

private:
    CallLog& m_log;
};

// One outfit block of a list reply, as the server writes it.
struct ListBlock {
    int index = 0;
    std::string name;      // up to 32 bytes are written, without a terminator when it fills them
    int count = -1000;     // the n byte; by default the number of entries
    std::vector<gw::SuitItem> entries;
};

class OutfitSession {
public:
    using Factory = IEquipSuitSystem* (*)(IKernel*, IModuleManager*, const char*);
    static constexpr int kModuleId = 16;
    explicit OutfitSession(Factory factory, bool load = true);

    // ---- arranging ----
    // An equipment of the player (type 5000 + position, grade 1 unless given) in the bag or on the body.
    ItemView* GiveEquipment(int container, int cell, uint64_t uid, int position, int grade = 1);
    static int TypeOf(int position) { return 5000 + position; }
    // Makes the types an outfit lists known to the host as equipment.
    void KnowType(int type) { host.items.typeKinds[type] = gw::ItemKind::Equipment; }
    // Registers every outfit component again (the constructor does it; a test may remove some first).
    void RegisterComponents();

    // ---- the player ----
    int Drop(int fromControl, int fromCell, int toControl, int toCell);
    int Use(int control, int cell);
    int Click(int control, int cell);
    int Query(int control, int cell, std::vector<unsigned char>* record = nullptr);
    // The tooltip text (empty when none was written); the answer goes to *answer.
    std::string Tooltip(int control, int cell, int* answer = nullptr);
    int DrawCell(int control, int cell, int x = 100, int y = 200, int w = 36, int h = 40);
    int DrawPreview(int recordControl = 39, bool withControl = true);
    int Lua(const std::string& name, const std::vector<double>& args = {});
    int LuaText(const std::string& name, const std::string& text);
    void Select(int s) { Lua(names::EquipSuit::kLuaSelect, {double(s)}); }

    // ---- the server ----
    int ListReply(const std::vector<ListBlock>& blocks, int count = -1000, int16_t result = 0, uint8_t message = 8,
                  int32_t operation = gw::OutfitOp::List);
    int RenameReply(int16_t result = 0);
    int ConfirmReply(int16_t result = 0, uint8_t operation = gw::Op::OutfitConfirmItem);

    // ---- reading back ----
    ItemContainer& Grid() { return *host.items.Container(gw::ContainerId::OutfitPreview); }
    // uid per grid cell (0 for an empty cell), cells 0..18.
    std::vector<uint64_t> GridUids();
    // Views the module made for the grid and has not released.
    int LiveViews() const;
    const std::vector<OutfitChannel::Sent>& Sent() const { return channel.sent; }
    // The object behind a grid view (the host's MadeItem; by default IItem first, GetItem answering it).
    MadeItem* ItemOf(IItemView* view) { return host.items.MadeItemOf(view); }

    Host host;
    CallLog log;
    OutfitChannel channel;
    OutfitSendContext sendContext;
    EquipConfirm confirm;
    SelectionAnchor anchor;
    OutfitEffectMgr effects{log};
    OutfitEntityMgr entities{log};
    OutfitActorMgr actors{log};
    std::unique_ptr<PreviewControl> preview; // handed to the control-draw callback
    IEquipSuitSystem* suit = nullptr;
};

// The bytes of one SuitItem as it goes on the wire.
std::vector<unsigned char> SuitItemBytes(const gw::SuitItem& item);

} // namespace th
