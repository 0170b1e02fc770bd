// The module model and event dispatch as the client sees them: factories, ids, release, the forwarders, the
// message-map dispatch rule, and the vtable layout a host built by another compiler relies on.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sstream>

#include "Diagnostics.h"
#include "ScriptEvents.h"
#include "StaticOrder.h"
#include "TestHost.h"

namespace {

// Static data as a module builds it at its stage, before any test runs: what the shared data looked like then.
struct StageProbe {
    static std::vector<std::string>& Order()
    {
        static std::vector<std::string> order;
        return order;
    }

    StageProbe(const char* stage, bool colourCodesBuilt) : scriptEventRows(gw::ScriptEventTable().size())
    {
        Order().push_back(stage);
        std::stringbuf captured;
        std::streambuf* previous = gw::AssertionStream().rdbuf(&captured);
        ReportAssertion(stage, "probe", 1);
        gw::AssertionStream().rdbuf(previous);
        report = captured.str();
        if (colourCodesBuilt) {
            colour4 = gw::ColourCodeTable()[4];
            colour5 = gw::ColourCodeTable()[5];
        }
    }

    size_t scriptEventRows;
    std::string report;
    std::string colour4, colour5;
};

// Defined against their stage order: the stage decides, not the place in the file or in the link.
GW_STATIC_STAGE(GW_STAGE_CAPABILITY_DATA) const StageProbe g_capabilityData("capability data", true);
GW_STATIC_STAGE(GW_STAGE_REFINE_DATA) const StageProbe g_refineData("refine data", true);
GW_STATIC_STAGE(GW_STAGE_EMBROIDERY_TABLES) const StageProbe g_embroideryTables("embroidery tables", false);
GW_STATIC_STAGE(GW_STAGE_COMPOSE_TABLES) const StageProbe g_composeTables("compose tables", false);

// A module with a map of its own, to watch the dispatch rule at work.
class CProbe final : public TModule<CProbe, IEquipLock> {
public:
    static const MessageMap<CProbe> kMessageMap;

    ~CProbe()
    {
        // The module's own destructor runs while its single-instance pointer and its name are still there.
        seenAtDestruction = {CSingleton<CProbe>::m_pSingleton == this, GetModuleName()};
    }

    void GW_THISCALL Nop() override {}
    uint8_t GW_THISCALL IsOpen() override { return 0; }

    int First(EventRecord* e) { return Note("first", e); }
    int Second(EventRecord* e) { return Note("second", e); }
    int Third(EventRecord* e) { return Note("third", e); }
    int Note(const char* who, EventRecord* e)
    {
        calls.push_back(who);
        return static_cast<int>(e->Params[0]); // the test decides each answer through p0
    }

    std::vector<std::string> calls;
    static inline std::pair<bool, std::string> seenAtDestruction;
};

const MessageMapEntry<CProbe> kProbeEntries[] = {
    {10, 1, &CProbe::First},
    {10, 1, &CProbe::Second},
    {3300, 12, &CProbe::Third},
    {3100, 21, &CProbe::Third},
    {0, 0, nullptr},
    {99, 99, &CProbe::First}, // past the terminator: never reached
};
const MessageMap<CProbe> CProbe::kMessageMap = {nullptr, kProbeEntries};

CProbe* MakeProbe(IKernel* kernel, IModuleManager* manager, const char* name = "Probe")
{
    return static_cast<CProbe*>(CreateModuleObject<CProbe>(kernel, manager, name));
}

EventRecord Record(int type, int sub, GwParam p0 = 0)
{
    EventRecord r{};
    r.Type = type;
    r.SubType = sub;
    r.Params[0] = p0;
    return r;
}

class Framework : public ::testing::Test {
protected:
    th::Host host;
};

} // namespace

TEST_F(Framework, FactoryNamesTheModuleAndLeavesItUnregistered)
{
    IModule* m = CreateEquipRefine(&host.kernel, &host.manager, "EquipRefine");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->GetModuleName(), "EquipRefine");
    EXPECT_EQ(m->GetModuleId(), -1);
    EXPECT_EQ(m->GetManager(), &host.manager);
    m->SetModuleId(12);
    EXPECT_EQ(m->GetModuleId(), 12);
    EXPECT_EQ(m->Release(), -1); // registered now, but the manager does not know the name: its answer
    m->DeleteSelf();
}

TEST_F(Framework, ReleaseDeletesAModuleTheHostNeverRegistered)
{
    struct Case {
        const char* what;
        bool nullManager;
        bool setId;
    };
    for (const Case& c : {Case{"id still -1", false, false}, Case{"no manager", true, true}}) {
        SCOPED_TRACE(c.what);
        CProbe* probe = MakeProbe(&host.kernel, c.nullManager ? nullptr : &host.manager);
        if (c.setId)
            probe->SetModuleId(4);
        ASSERT_EQ(CSingleton<CProbe>::m_pSingleton, probe);
        EXPECT_EQ(probe->Release(), 0);
        EXPECT_EQ(CSingleton<CProbe>::m_pSingleton, nullptr); // destroyed
        EXPECT_TRUE(host.manager.removed.empty());
    }
}

TEST_F(Framework, ReleaseOfARegisteredModuleGoesThroughTheManager)
{
    host.manager.releaseOnRemove = false;
    CProbe* probe = MakeProbe(&host.kernel, &host.manager, "Probe");
    probe->SetModuleId(9);
    host.manager.modules["Probe"] = probe;
    EXPECT_EQ(probe->Release(), 0);
    ASSERT_EQ(host.manager.removed.size(), 1u);
    EXPECT_EQ(host.manager.removed[0], std::make_pair(std::string("Probe"), 9));
    EXPECT_EQ(CSingleton<CProbe>::m_pSingleton, probe); // still alive: the manager decides
    probe->DeleteSelf();
}

TEST_F(Framework, ForwardersCarryTheModuleIdAndAnswerMinusOneWithoutTheirHostObject)
{
    CProbe* probe = MakeProbe(&host.kernel, &host.manager);
    probe->SetModuleId(21);

    EXPECT_EQ(probe->PostEvent(4200, 16, 1, 2, 3, 4, 5), 0);
    ASSERT_EQ(host.hub.events.size(), 1u);
    const th::Event& posted = host.hub.events[0];
    EXPECT_EQ(posted.sender, 21);
    EXPECT_EQ(posted.type, 4200);
    EXPECT_EQ(posted.sub, 16);
    EXPECT_EQ(posted.p[4], 5);
    EXPECT_TRUE(posted.posted);

    EXPECT_EQ(probe->ForwardToKernel(1, 2, 3, 4, 5, 6, 7, 8), 21); // the test kernel answers the id it got
    EXPECT_EQ(probe->ForwardShortToKernel(1, 2, 3, 4, 5, 6, 7), 21);
    EXPECT_EQ(probe->PostManagerEvent(1, 2, 3, 4, 5, 6, 7), 21);
    EXPECT_EQ(probe->SendManagerEvent(1, 2, 3, 4, 5, 6), 21);
    EXPECT_EQ(probe->ReservedQueryA(), 1);
    EXPECT_EQ(probe->ReservedQueryB(), 256);
    EXPECT_EQ(probe->ReservedCall(9, 9, 9, 9, 9, 9), 0);

    host.kernel.hub = nullptr;
    EXPECT_EQ(probe->PostEvent(4200, 16, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(probe->SendEvent(3800, 4, 0, 0, 0, 0), -1);
    EXPECT_EQ(host.hub.events.size(), 1u);
    probe->DeleteSelf();

    CProbe* orphan = MakeProbe(nullptr, nullptr);
    EXPECT_EQ(orphan->PostManagerEvent(1, 2, 3, 4, 5, 6, 7), -1);
    EXPECT_EQ(orphan->SendManagerEvent(1, 2, 3, 4, 5, 6), -1);
    EXPECT_EQ(orphan->ForwardToKernel(1, 2, 3, 4, 5, 6, 7, 8), -1);
    EXPECT_EQ(orphan->ForwardShortToKernel(1, 2, 3, 4, 5, 6, 7), -1);
    EXPECT_EQ(orphan->PostEvent(1, 2, 0, 0, 0, 0, 0), -1);
    orphan->DeleteSelf();
}

TEST_F(Framework, DestructionRunsTheModuleFirstThenClearsItsSingletonThenTheName)
{
    CProbe* probe = MakeProbe(&host.kernel, &host.manager, "Probe");
    CProbe::seenAtDestruction = {};
    probe->DeleteSelf();
    EXPECT_EQ(CProbe::seenAtDestruction, std::make_pair(true, std::string("Probe")));
    EXPECT_EQ(CSingleton<CProbe>::m_pSingleton, nullptr);
}

TEST_F(Framework, DestroyingAModuleWhoseSingletonWasClearedReportsOnce)
{
    std::stringbuf captured;
    std::streambuf* previous = gw::AssertionStream().rdbuf(&captured);
    CProbe* probe = MakeProbe(&host.kernel, &host.manager);
    CSingleton<CProbe>::m_pSingleton = nullptr;
    probe->DeleteSelf();
    gw::AssertionStream().rdbuf(previous);
    EXPECT_EQ(captured.str(), "ASSERT Detected:\n  expression is: m_pSingleton\n  file = Include\\kernel\n  line=1208\n\n");
    EXPECT_EQ(CSingleton<CProbe>::m_pSingleton, nullptr);
}

TEST_F(Framework, DispatchFollowsMapOrderAndStopsAtOneOrTwo)
{
    struct Case {
        int type, sub;
        GwParam answer; // what every handler answers
        int expected;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {10, 1, 0, 0, {"first", "second"}}, // 0 goes on to later entries
        {10, 1, 1, 1, {"first"}},           // 1 stops
        {10, 1, 2, 2, {"first"}},           // 2 stops like 1
        {10, 1, 5, 5, {"first", "second"}}, // any other answer goes on; the last one is answered
        {3300, 12, 0, 0, {"third"}},        // one handler in two entries: once per event
        {3100, 21, 1, 1, {"third"}},
        {99, 99, 1, 0, {}},                 // past the terminator
        {4, 4, 1, 0, {}},                   // no entry names it
    };
    CProbe* probe = MakeProbe(&host.kernel, &host.manager);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.sub << " answering " << c.answer);
        probe->calls.clear();
        EventRecord r = Record(c.type, c.sub, c.answer);
        IEventListener* listener = probe;
        EXPECT_EQ(listener->DispatchEvent(&r), c.expected);
        EXPECT_EQ(probe->calls, c.calls);
    }
    // A host that hands over no record gets 0 and no handler runs.
    probe->calls.clear();
    EXPECT_EQ(static_cast<IEventListener*>(probe)->DispatchEvent(nullptr), 0);
    EXPECT_TRUE(probe->calls.empty());
    probe->DeleteSelf();
}

TEST_F(Framework, SubscriptionsUseTheIdReadAtThatMoment)
{
    CProbe* probe = MakeProbe(&host.kernel, &host.manager);
    EXPECT_EQ(probe->SubscribeAll(&host.events), 0);
    ASSERT_EQ(host.events.subscriptions.size(), 4u); // the four entries before the terminator
    for (const auto& s : host.events.subscriptions)
        EXPECT_EQ(s.moduleId, -1);
    EXPECT_EQ(host.events.subscriptions[2].type, 3300);
    EXPECT_EQ(host.events.subscriptions[3].sub, 21);

    probe->SetModuleId(8);
    EXPECT_EQ(probe->UnsubscribeAll(&host.events), 0); // keyed by 8 now: the -1 subscriptions stay
    EXPECT_EQ(host.events.subscriptions.size(), 4u);
    probe->SetModuleId(-1);
    probe->UnsubscribeAll(&host.events);
    EXPECT_TRUE(host.events.subscriptions.empty());
    probe->DeleteSelf();
}

TEST_F(Framework, EveryModuleSubscribesLoadAndUnloadAndSurvivesAKernelWithoutHub)
{
    using Factory = IModule* (*)(IKernel*, IModuleManager*, const char*);
    const std::pair<const char*, Factory> factories[] = {
        {"EquipRefine", reinterpret_cast<Factory>(&CreateEquipRefine)},
        {"FightingCapabilitySystem", reinterpret_cast<Factory>(&CreateFightingCapabilitySystem)},
        {"EquipCardCompose", reinterpret_cast<Factory>(&CreateEquipCardCompose)},
        {"EquipBeset", reinterpret_cast<Factory>(&CreateEquipBeset)},
        {"EquipCardDecompose", reinterpret_cast<Factory>(&CreateEquipCardDecompose)},
        {"StoneSplit", reinterpret_cast<Factory>(&CreateStoneSplit)},
        {"EquipRaise", reinterpret_cast<Factory>(&CreateEquipRaise)},
        {"EquipGodBlessCast", reinterpret_cast<Factory>(&CreateEquipGodBlessCast)},
        {"EquipAttrMerge", reinterpret_cast<Factory>(&CreateEquipAttrMerge)},
        {"EquipAttrRepair", reinterpret_cast<Factory>(&CreateEquipAttrRepair)},
        {"EquipEmbroider", reinterpret_cast<Factory>(&CreateEquipEmbroider)},
        {"EquipSplit", reinterpret_cast<Factory>(&CreateEquipSplit)},
        {"EquipExchange", reinterpret_cast<Factory>(&CreateEquipExchange)},
        {"EquipLock", reinterpret_cast<Factory>(&CreateEquipLock)},
        {"EquipSuit", reinterpret_cast<Factory>(&CreateEquipSuit)},
        {"HpMpContainer", reinterpret_cast<Factory>(&CreateHpMpContainer)},
        {"ReputationSystem", reinterpret_cast<Factory>(&CreateReputationSystem)},
        {"EquipOther", reinterpret_cast<Factory>(&CreateEquipOther)},
    };
    int id = 100;
    for (const auto& [name, factory] : factories) {
        SCOPED_TRACE(name);
        IModule* m = factory(&host.kernel, &host.manager, name);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->GetModuleName(), name);
        m->SetModuleId(++id);
        // Every module object is its IModule pointer and its listener sits right behind it.
        auto* listener = reinterpret_cast<IEventListener*>(reinterpret_cast<unsigned char*>(m) + sizeof(void*));
        const size_t before = host.events.subscriptions.size();
        listener->SubscribeAll(&host.events);
        bool load = false, unload = false;
        for (size_t i = before; i < host.events.subscriptions.size(); ++i) {
            const auto& s = host.events.subscriptions[i];
            EXPECT_EQ(s.moduleId, id);
            load |= s.type == 2 && s.sub == 1;
            unload |= s.type == 2 && s.sub == 4;
        }
        EXPECT_TRUE(load && unload);
        host.manager.modules[name] = m;
        host.owned.push_back(m);
    }
    host.kernel.hub = nullptr;
    host.LoadUi(); // nothing to find: each module logs and loads nothing
    host.UnloadUi();
    EXPECT_GE(host.logger.lines.size(), std::size(factories));
    EXPECT_EQ(host.logger.lines[0].rfind("VesperinLog|Assert File:GameLogic\\Gearwright\\", 0), 0u);
}

// A host built by another compiler knows only slots: it calls each IModule operation by its index
// (this first, the arguments after it) and the module's own operations after them.
TEST_F(Framework, VtableSlotsAreTheHostsOrder)
{
    IEquipRefine* refine = CreateEquipRefine(&host.kernel, &host.manager, "EquipRefine");
    ASSERT_NE(refine, nullptr);
    void** slots = *reinterpret_cast<void***>(refine);
    using NoArgs = int (*)(void*);
    using OneArg = void (*)(void*, GwParam);
    using Six = int (*)(void*, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam);
    using Seven = int (*)(void*, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam);
    using Eight = int (*)(void*, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam);
    using Post = int (*)(void*, int, int, GwParam, GwParam, GwParam, GwParam, GwParam);
    using Send = int (*)(void*, int, int, GwParam, GwParam, GwParam, GwParam);
    using Init = int (*)(void*, IKernel*, IModuleManager*);
    using Destroy = void* (*)(void*, unsigned);

    EXPECT_EQ(reinterpret_cast<Init>(slots[0])(refine, &host.kernel, &host.manager), 0);
    EXPECT_EQ(reinterpret_cast<IModuleManager* (*)(void*)>(slots[3])(refine), &host.manager);
    reinterpret_cast<void (*)(void*, const char*)>(slots[4])(refine, "Renamed");
    EXPECT_STREQ(reinterpret_cast<const char* (*)(void*)>(slots[5])(refine), "Renamed");
    reinterpret_cast<OneArg>(slots[6])(refine, 33);
    EXPECT_EQ(reinterpret_cast<NoArgs>(slots[7])(refine), 33);
    EXPECT_EQ(reinterpret_cast<NoArgs>(slots[8])(refine), 1);
    EXPECT_EQ(reinterpret_cast<NoArgs>(slots[9])(refine), 256);
    EXPECT_EQ(reinterpret_cast<Seven>(slots[10])(refine, 1, 2, 3, 4, 5, 6, 7), 33);
    EXPECT_EQ(reinterpret_cast<Six>(slots[11])(refine, 1, 2, 3, 4, 5, 6), 33);
    EXPECT_EQ(reinterpret_cast<Post>(slots[12])(refine, 4200, 16, 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(reinterpret_cast<Send>(slots[13])(refine, 77, 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(reinterpret_cast<Eight>(slots[14])(refine, 1, 2, 3, 4, 5, 6, 7, 8), 33);
    EXPECT_EQ(reinterpret_cast<Seven>(slots[15])(refine, 1, 2, 3, 4, 5, 6, 7), 33);
    EXPECT_EQ(reinterpret_cast<Six>(slots[16])(refine, 1, 2, 3, 4, 5, 6), 0);
    ASSERT_EQ(host.hub.events.size(), 2u);
    EXPECT_EQ(host.hub.events[0].sender, 33);
    EXPECT_EQ(host.hub.events[1].type, 77);

    // Own operations: Open (slot 17), IsOpen (18), then the deleting destructor (19).
    reinterpret_cast<void (*)(void*, uint8_t)>(slots[17])(refine, 0);
    EXPECT_EQ(static_cast<uint8_t>(reinterpret_cast<NoArgs>(slots[18])(refine)), refine->IsOpen());
    EXPECT_NE(refine->IsOpen(), 0); // Open through its slot opened the dialog

    // The first own slot of a module whose own operations answer values: Recalculate.
    IFightingCapabilitySystem* capability =
        CreateFightingCapabilitySystem(&host.kernel, &host.manager, "FightingCapabilitySystem");
    ASSERT_NE(capability, nullptr);
    void** capabilitySlots = *reinterpret_cast<void***>(capability);
    host.pworld.capabilityPart = 1234;
    EXPECT_EQ(reinterpret_cast<NoArgs>(capabilitySlots[17])(capability), capability->Recalculate());
    reinterpret_cast<Destroy>(capabilitySlots[17 + 11])(capability, 1); // eleven own operations, then the destructor

    // The listener part: its own vtable of three slots.
    auto* listener = static_cast<IEventListener*>(refine);
    void** listenerSlots = *reinterpret_cast<void***>(listener);
    EXPECT_EQ(reinterpret_cast<int (*)(void*, IEventManager*)>(listenerSlots[0])(listener, &host.events), 0);
    EXPECT_FALSE(host.events.subscriptions.empty());
    EventRecord unmatched = Record(4, 4);
    EXPECT_EQ(reinterpret_cast<int (*)(void*, EventRecord*)>(listenerSlots[2])(listener, &unmatched), 0);
    EXPECT_EQ(reinterpret_cast<int (*)(void*, IEventManager*)>(listenerSlots[1])(listener, &host.events), 0);
    EXPECT_TRUE(host.events.subscriptions.empty());

    // Slot 1 is Release: an unregistered module... is registered here (id 33) but unknown to the manager.
    EXPECT_EQ(reinterpret_cast<NoArgs>(slots[1])(refine), -1);
    reinterpret_cast<Destroy>(slots[19])(refine, 1); // destroy and free, as the host's delete would
}

TEST_F(Framework, TheSharedLibraryLoadsByFileAndAnswersTheEighteenFactories)
{
    void* library = dlopen(GW_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const char* names[] = {"CreateEquipRefine", "CreateFightingCapabilitySystem", "CreateEquipCardCompose",
                           "CreateEquipBeset", "CreateEquipCardDecompose", "CreateStoneSplit", "CreateEquipRaise",
                           "CreateEquipGodBlessCast", "CreateEquipAttrMerge", "CreateEquipAttrRepair",
                           "CreateEquipEmbroider", "CreateEquipSplit", "CreateEquipExchange", "CreateEquipLock",
                           "CreateEquipSuit", "CreateHpMpContainer", "CreateReputationSystem", "CreateEquipOther"};
    using Factory = IModule* (*)(IKernel*, IModuleManager*, const char*);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto factory = reinterpret_cast<Factory>(dlsym(library, name));
        ASSERT_NE(factory, nullptr);
        IModule* m = factory(&host.kernel, &host.manager, name);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->GetModuleName(), name);
        EXPECT_EQ(m->Release(), 0); // id -1: deletes itself
    }
    EXPECT_EQ(dlsym(library, "UnscrambleText"), nullptr); // nothing else is exported
    EXPECT_EQ(dlsym(library, "ReportAssertion"), nullptr);
    dlclose(library);
}

TEST(StaticData, ModuleDataBuiltAtItsStageFindsTheSharedDataBuiltBeforeIt)
{
    EXPECT_EQ(StageProbe::Order(), (std::vector<std::string>{"compose tables", "embroidery tables", "refine data",
                                                             "capability data"}));
    // Between the script-event table and the colour codes: the reporter and the table are there.
    for (const StageProbe* p : {&g_composeTables, &g_embroideryTables}) {
        EXPECT_EQ(p->scriptEventRows, 601u);
        EXPECT_EQ(p->report.rfind("ASSERT Detected:\n  expression is: ", 0), 0u);
    }
    EXPECT_EQ(g_composeTables.report,
              "ASSERT Detected:\n  expression is: compose tables\n  file = probe\n  line=1\n\n");
    // After the colour codes: those are there too, the scrambled ones already decoded.
    for (const StageProbe* p : {&g_refineData, &g_capabilityData}) {
        EXPECT_EQ(p->scriptEventRows, 601u);
        EXPECT_EQ(p->colour4, "/C42");
        EXPECT_EQ(p->colour5, th::names::Colours::kColour5);
        EXPECT_FALSE(p->report.empty());
    }
}
