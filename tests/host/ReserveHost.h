// An HP/MP container and reputation session on the test host: a reserve container in the bag, data table
// 108, the reputation definition table, actors with models, and the server's messages 121, 15 and the
// restore event in a few words. The components these modules alone need more of (actor models and their
// attach points, effects made, clips, floating numbers) are registered over the shared ones.
#pragma once

#include <string>
#include <vector>

#include "ActorAttach.h"
#include "HpMpReserve.h"
#include "Message15.h"
#include "TestHost.h"
#include "Ui.h"

namespace th {

inline constexpr int kReserveType = 26200001;

// An actor's model with its second interface: records extents asked and attach points given.
class ReserveModel : public IActorModel, public IActorAttach {
public:
    virtual ~ReserveModel() = default;
    void GW_THISCALL SetPosition(int, int) override {}
    const int32_t* GW_THISCALL GetPosition() override { return position; }
    void GW_THISCALL SetSceneFlag(int) override {}
    void GW_THISCALL GetExtent(int out[4], int a) override;
    void GW_THISCALL SetRotation(float) override {}
    float GW_THISCALL GetRotation() override { return 0; }
    void GW_THISCALL Render(int, int, int, int, float) override {}
    void GW_THISCALL SetBaseAppearance(int, int) override {}
    void GW_THISCALL PutOnItem(const unsigned char*, int, int, int) override {}
    void GW_THISCALL ResetPart(int, int) override {}
    int GW_THISCALL GetAttachPoint(int a, int slot, int b, int c) override;

    int32_t position[2] = {0, 0};
    int extent[4] = {0, 0, 0, 40};
    std::vector<int> extentArgs;
    std::vector<std::vector<int>> attachAsked; // (a, slot, b, c)
    int attachBase = 9000;                      // answers attachBase + slot
};

// A model without the second interface.
class PlainModel : public IActorModel {
public:
    virtual ~PlainModel() = default;
    void GW_THISCALL SetPosition(int, int) override {}
    const int32_t* GW_THISCALL GetPosition() override { return position; }
    void GW_THISCALL SetSceneFlag(int) override {}
    void GW_THISCALL GetExtent(int out[4], int) override { out[0] = out[1] = out[2] = out[3] = 0; }
    void GW_THISCALL SetRotation(float) override {}
    float GW_THISCALL GetRotation() override { return 0; }
    void GW_THISCALL Render(int, int, int, int, float) override {}
    void GW_THISCALL SetBaseAppearance(int, int) override {}
    void GW_THISCALL PutOnItem(const unsigned char*, int, int, int) override {}
    void GW_THISCALL ResetPart(int, int) override {}
    int32_t position[2] = {0, 0};
};

// A second interface of the client's own naming, with its one operation in the slot the library calls.
class IModelSocket {
public:
    virtual int GW_THISCALL SocketPoint(int a, int slot, int b, int c) = 0;
};

// Models whose second interface is an IModelSocket: after a first base with data of its own (the socket sits
// 12 bytes into the object), and as a virtual base. Each records what its socket was asked and answers
// socketBase + slot.
class SocketModel : public PlainModel, public IModelSocket {
public:
    int GW_THISCALL SocketPoint(int a, int slot, int b, int c) override;
    std::vector<std::vector<int>> attachAsked; // (a, slot, b, c)
    int socketBase = 7000;
};
class VirtualSocketModel : public PlainModel, public virtual IModelSocket {
public:
    int GW_THISCALL SocketPoint(int a, int slot, int b, int c) override;
    std::vector<std::vector<int>> attachAsked;
    int socketBase = 7000;
};

// A model with a second interface, built without run-time type information (BareModel.cpp), so nothing
// tells where that interface is; and how often it was called. The library only looks for its second
// interface: hand it to nothing that calls the model's operations.
void* BareModelObject();
inline IActorModel* BareModel() { return static_cast<IActorModel*>(BareModelObject()); }
int BareModelSocketCalls();

// One model of each kind a module's effect may meet: IActorAttach second, another name 12 bytes in, a
// virtual second base, a single base, and one without type information (last).
struct ClientModels {
    struct Model {
        const char* what;
        IActorModel* model;
        const void* second;                         // where its second interface is; null: nothing to find
        const std::vector<std::vector<int>>* asked; // what that interface was asked (with `second`)
        int answerBase;                             // it answers answerBase + slot
    };
    ClientModels();
    ReserveModel own;
    SocketModel named;
    VirtualSocketModel virtualBase;
    PlainModel single;
    std::vector<Model> all;
};

class ReserveActors : public ActorMgr {
public:
    IActor* GW_THISCALL GetLocalPlayer() override { return hasPlayer ? &localPlayer : nullptr; }
    IActor* GW_THISCALL GetLocalPet() override { return hasPet ? &localPet : nullptr; }
    Actor localPlayer, localPet; // each with its model
    ReserveModel playerModel, petModel;
};

class ReserveEntities : public EntityMgr {
public:
    void GW_THISCALL AttachEffect(IEffect* effect, int point) override
    {
        EntityMgr::AttachEffect(effect, point);
        points.push_back(point);
    }
    std::vector<int> points;
};

class ReserveEffects : public EffectMgr {
public:
    IEffect* GW_THISCALL CreateEffect(const char* file, int a, int loops, float b, int c, int d) override;
    struct Made {
        std::string file;
        int a, loops;
        float b;
        int c, d;
    };
    std::vector<Made> made;
    bool refuse = false; // CreateEffect answers null
};

class ReserveRenderer : public Renderer {
public:
    void GW_THISCALL BeginClip(int x, int y, int w, int h) override
    {
        Renderer::BeginClip(x, y, w, h);
        clips.push_back({x, y, w, h});
    }
    struct Clip {
        int x, y, w, h;
    };
    std::vector<Clip> clips;
};

class ReserveRemind : public RemindSystem {
public:
    void GW_THISCALL ShowFloatingNumber(int kind, int a, int amount, int* pos, void* actor, int b) override;
    struct Number {
        int kind, amount, x, y;
        void* actor;
    };
    std::vector<Number> numbers;
};

class ReserveLuaHelper : public LuaHelper {
public:
    void GW_THISCALL SetTableInteger(lua_State* L, const char* key, int value, int index) override
    {
        calls.push_back(std::string(key ? key : "") + "=" + std::to_string(value));
        LuaHelper::SetTableInteger(L, key, value, index);
    }
    std::vector<std::string> calls; // "key=value" in order
};

struct Reserves {
    int32_t current[4] = {1000, 1000, 1000, 1000};
    int32_t total[4] = {1000, 1000, 1000, 1000};
    uint16_t largest[4] = {500, 500, 500, 500};
};

struct ReputationLevels {
    int32_t mins[5] = {0, 10, 30, 60, 100};
    const char* names[5] = {"Neutral", "Friendly", "Honored", "Revered", "Exalted"};
    int32_t max = 150;
};

class ReserveSession {
public:
    using ContainerFactory = IHpMpContainer* (*)(IKernel*, IModuleManager*, const char*);
    using ReputationFactory = IReputationSystem* (*)(IKernel*, IModuleManager*, const char*);
    ReserveSession(ContainerFactory containerFactory, ReputationFactory reputationFactory);

    // ---- arranging ----
    // A reserve container in a bag cell, with its row in table 108 (seconds of the restore animation).
    ItemView* GiveContainer(int bagCell, const Reserves& reserves = {}, int typeId = kReserveType);
    void SetReserveRow(int typeId, int seconds);
    void RemoveReserveRow(int typeId);
    gw::ReserveBlock Block(int bagCell, int block);
    // A row of the reputation definition table.
    unsigned char* AddReputationRow(int id, const char* name, const ReputationLevels& levels = {}, int rowValue = 0);

    // ---- the server ----
    int Reply121(int16_t result, int8_t operation, uint8_t cell = 0);
    // Message 15 goes to both modules; each answers the container's or the reputation module's answer.
    // Kind 55: exactly four bytes, as the server sends them.
    int Switch(uint8_t flag, uint8_t zero, int8_t on);
    // Kind 20: the whole 10253-byte record.
    int ReputationRecord(int16_t id, int32_t value, uint16_t tail = 0);
    // Event 3300/27 for the item in (container, cell); its template by default the container type's.
    int Restore(int kind, int change, int container = gw::ContainerId::Bag, int cell = -1);

    // ---- the screen and the scripts ----
    int Draw(int row, int x = 200, int y = 300, int w = 60, int h = 80);
    // Answers the tooltip text ("" when none was written) and the callback's answer in *answer.
    std::string Tooltip(int row, int* answer = nullptr);
    std::vector<unsigned char> Query(int control, int row, int* answer = nullptr);
    int Lua(const std::vector<double>& args = {});
    std::vector<std::string> ScriptEvents() const; // 604 events as their argument texts

    // The fakes come before the host: the host goes first, releasing the modules while the fakes still exist.
    ReserveActors actors;
    ReserveEntities entities;
    ReserveEffects effects;
    ReserveRenderer renderer;
    ReserveRemind remind;
    ReserveLuaHelper luaHelper;
    HostModule<IModule> further;
    Host host;
    IHpMpContainer* container = nullptr;
    IReputationSystem* reputation = nullptr;

private:
    // Hands the payload to both modules, as the host does; answers the one module's answer.
    int SendMessage15(IEventListener* answering);
    std::vector<unsigned char> m_payload;
    std::vector<unsigned char> m_place;
};

} // namespace th
