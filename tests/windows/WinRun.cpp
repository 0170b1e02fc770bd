// The shipped Gearwright.dll inside a Windows program whose host objects are built in the Microsoft ABI
// (MsvcHost.cpp): the Windows loader maps the DLL and its imports (Vellumark.dll, lua5.1.dll), the program
// finds the 18 factories by name, and the fixture drives modules across the two compilers' code. Runs under
// Wine in the test command; prints one line per check and "windows: N passed, M failed".
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "ActorAttach.h"
#include "HostItems.h"
#include "Modules.h"

extern "C" {
using Factory = IModule*(__cdecl*)(IKernel*, IModuleManager*, const char*);
using ImageMaker = IImage*(__cdecl*)(IRenderer*, const char*, int, int, int);
IImage* __cdecl fx_make_image(IRenderer*, const char*, int, int, int);
void __cdecl fx_begin();
void __cdecl fx_end();
int __cdecl fx_check_module(Factory factory, const char* name, int interfaceIndex);
int __cdecl fx_refine_session(Factory factory, lua_State* L, unsigned char* request, int* service);
int __cdecl fx_capability_trigger(Factory factory);
IItem* __cdecl fx_equipment();
IEquipItem* __cdecl fx_equipment_part();
IItem* __cdecl fx_plain_item();
IItem* __cdecl fx_bare_item();
IEffect* __cdecl fx_effect();
IEffectFunc* __cdecl fx_effect_part();
IEffect* __cdecl fx_plain_effect();
int __cdecl fx_effect_prepared();
IActorModel* __cdecl fx_model();
IActorAttach* __cdecl fx_model_part();
void __cdecl fx_on_host_call(void(__cdecl*)());
int __cdecl fx_reserve_session(Factory factory);
void __cdecl fx_host_gone();
void __cdecl fx_forget_host();
int __cdecl fx_outfit_made_item(Factory factory, int layout, int answersLink, char* text, int textSize, int* calls);
int __cdecl fx_merge_made_item(Factory factory, lua_State* L, int layout, int answersLink, char* text, int textSize,
                               int* draws, int* calls);
int __cdecl fx_split_made_item(Factory factory, lua_State* L, int layout, int answersLink, char* text, int textSize,
                               int* draws, int* calls);
lua_State* gwtest_newstate();
void gwtest_close(lua_State* L);
}

// The conversions the DLL's own modules make on the fixture's objects (MsvcHost.cpp, MsvcNoTypeInfo.cpp).
extern "C" {
int __cdecl fx_wash_rate(Factory factory, const char* name, lua_State* L, int bare, char* text, int size);
int __cdecl fx_cast_effect(Factory factory, const char* name, int bare, int* out);
int __cdecl fx_level_effect(Factory factory, const char* name, IActorModel* model, int* out);
IActorModel* __cdecl fx_socket_model(int which);
const void* __cdecl fx_socket_part(int which);
const int* __cdecl fx_socket_asked();
IActorModel* __cdecl fx_bare_model();
int __cdecl fx_bare_model_calls();
}

namespace {

int g_passed = 0, g_failed = 0;

void Check(bool ok, const std::string& what)
{
    (ok ? g_passed : g_failed)++;
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
}

// The 18 exports in the order of the module table, with the module names the client gives them.
struct Export {
    const char* exportName;
    const char* moduleName;
};
#define WIN_MODULE_EXPORT(factory, name) {#factory, name},
const Export kExports[] = {GW_MODULE_EXPORTS(WIN_MODULE_EXPORT)};
#undef WIN_MODULE_EXPORT
static_assert(std::size(kExports) == 18);

void WriteLog(DWORD size)
{
    HANDLE file = CreateFileA("client.log", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    static char block[65536];
    DWORD left = size, written = 0;
    while (left > 0) {
        const DWORD n = left < sizeof(block) ? left : sizeof(block);
        WriteFile(file, block, n, &written, nullptr);
        left -= n;
    }
    CloseHandle(file);
}

bool LogExists() { return GetFileAttributesA("client.log") != INVALID_FILE_ATTRIBUTES; }

// "what (label: 1 2 3)", formatted into fixed room.
std::string WithValues(const char* what, const char* label, const int* values, int n)
{
    char text[320];
    int at = std::snprintf(text, sizeof(text), "%s (%s:", what, label);
    for (int i = 0; i < n && at > 0 && at < int(sizeof(text)); ++i)
        at += std::snprintf(text + at, sizeof(text) - size_t(at), " %d", values[i]);
    if (at > 0 && at < int(sizeof(text)))
        std::snprintf(text + at, sizeof(text) - size_t(at), ")");
    return text;
}

// Each conversion made by a module inside the shipped DLL, on the Microsoft-ABI fixture's objects: what the
// client sees when the conversion finds its interface, and that an object without type information makes
// the module give up without a call into it.
void CheckModuleConversions(const Factory* factories)
{
    const int kRaise = 6, kCast = 7, kReputation = 16;
    if (!factories[kRaise] || !factories[kCast] || !factories[kReputation]) {
        Check(false, "the raise, god-bless cast and reputation factories");
        return;
    }

    // AsEquipItem: the wash rate comes from the main equipment's equipment part (quality 1: rate 55).
    for (int bare = 0; bare <= 1; ++bare) {
        fx_begin();
        lua_State* L = gwtest_newstate();
        char rate[64] = "";
        const int events = fx_wash_rate(factories[kRaise], kExports[kRaise].moduleName, L, bare, rate, sizeof(rate));
        char what[200];
        std::snprintf(what, sizeof(what), "%s (events %d, rate \"%s\")",
                      bare ? "raise: an equipment without type information gives no rate"
                           : "raise: the rate is read through the equipment part 16 bytes in",
                      events, rate);
        Check(events > 0 && std::strcmp(rate, bare ? "1, 0" : "1, 55") == 0, what);
        gwtest_close(L);
        fx_end();
    }

    // AsEffectFunc: made, prepared once, then played; an effect without type information is only released.
    for (int bare = 0; bare <= 1; ++bare) {
        fx_begin();
        int out[6] = {};
        const int status = fx_cast_effect(factories[kCast], kExports[kCast].moduleName, bare, out);
        const int played[6] = {1, 1, 1, 1, 1, 1}, givenUp[6] = {1, 0, 0, -1, 0, 1};
        Check(status == 0 && std::memcmp(out, bare ? givenUp : played, sizeof(out)) == 0,
              WithValues(bare ? "god-bless cast: an effect without type information is neither prepared nor played"
                              : "god-bless cast: the result effect is prepared once, then played",
                         "made, prepared, played, prepared at play, same effect, released", out, 6));
        fx_end();
    }

    // The model's second interface: the level effect attached at the point it answers for (3, 0, 1, 0).
    struct ModelCase {
        const char* what;
        IActorModel* model;
        bool attached;
    };
    const ModelCase models[] = {
        {"reputation: the level effect is attached at a second interface of another name 16 bytes in",
         fx_socket_model(0), true},
        {"reputation: the level effect is attached at a virtual second interface", fx_socket_model(1), true},
        {"reputation: the level effect of a model with a single base is released", fx_socket_model(2), false},
        {"reputation: the level effect of a model without type information is released", fx_bare_model(), false},
    };
    for (const ModelCase& k : models) {
        fx_begin();
        int out[9] = {};
        const int made = fx_level_effect(factories[kReputation], kExports[kReputation].moduleName, k.model, out);
        const int attached[9] = {1, 7000, 1, 0, 3, 0, 1, 0, 1}, released[9] = {0, -1, 0, 1, -1, -1, -1, -1, 0};
        Check(made == 1 && std::memcmp(out, k.attached ? attached : released, sizeof(out)) == 0,
              WithValues(k.what, "attached, point, same effect, released, asked, calls", out, 9));
        fx_end();
    }
    Check(fx_bare_model_calls() == 0, "reputation: nothing is called on a model without type information");
}

std::string Hex(const unsigned char* bytes, int n)
{
    std::string out;
    char two[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(two, sizeof(two), "%02X", bytes[i]);
        if (i)
            out += ' ';
        out += two;
    }
    return out;
}

// Set while the client's objects are gone: a call into any of them ends the run here.
void __cdecl HostCalledAfterGone()
{
    std::printf("FAIL the library called an object of a client that has gone away\n");
    std::printf("windows: %d passed, %d failed\n", g_passed, g_failed + 1);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
}

// A fresh load; the container equipped on the fixture and left unreleased; the fixture's objects gone;
// then FreeLibrary, whose detach destroys the library's static data.
void UnloadAfterTheHostIsGone()
{
    HMODULE library = LoadLibraryA("Gearwright.dll");
    HMODULE vellumark = GetModuleHandleA("Vellumark.dll");
    auto setFactory = vellumark ? reinterpret_cast<void(__cdecl*)(ImageMaker)>(
                                      reinterpret_cast<void*>(GetProcAddress(vellumark, "VellumarkSetFactory")))
                                : nullptr;
    auto factory = library ? reinterpret_cast<Factory>(
                                 reinterpret_cast<void*>(GetProcAddress(library, "CreateHpMpContainer")))
                           : nullptr;
    Check(factory && setFactory, "unload: the library loads again with its image library");
    if (!factory || !setFactory)
        return;
    setFactory(fx_make_image);
    fx_begin();
    const int failed = fx_reserve_session(factory);
    Check(failed == 0, "unload: a container equipped with its slot copy, images and effect; Update answers 0 "
                       "through IUpdateAble (mask " + std::to_string(failed) + ")");
    fx_on_host_call(HostCalledAfterGone);
    fx_host_gone();
    const bool freed = FreeLibrary(library) != 0;
    fx_on_host_call(nullptr);
    Check(freed, "unload: FreeLibrary with the client's objects gone calls none of them");
    fx_forget_host();
}

// The item behind a view a module of the DLL made: the outfit grid's tooltip, the transfer preview's and the
// split output's (a template view) draw and tooltip reach its link through the bridge, however the fixture's
// class lays out its two interfaces and whichever of them the view answers; an object without type
// information gives up safely.
void CheckMadeViewItems(Factory suit, Factory merge, Factory split)
{
    struct Layout {
        int id;
        const char* what;
    };
    const Layout layouts[] = {{0, "IItem first"}, {1, "IItemLink first"}, {2, "data ahead of IItemLink"}};
    for (const Layout& layout : layouts) {
        for (int answersLink = 0; answersLink < 2; ++answersLink) {
            const std::string what = std::string(layout.what) + (answersLink ? ", GetItem answering IItemLink"
                                                                             : ", GetItem answering IItem");
            char text[64] = {};
            int calls = -1, draws = -1;
            fx_begin();
            int answer = suit ? fx_outfit_made_item(suit, layout.id, answersLink, text, sizeof(text), &calls) : -100;
            Check(answer == 1 && std::strcmp(text, "made item tip") == 0 && calls == 1,
                  "outfit grid tooltip through AsItemLink (" + what + "): '" + text + "'");
            fx_end();
            fx_begin();
            lua_State* L = gwtest_newstate();
            text[0] = '\0';
            answer = merge ? fx_merge_made_item(merge, L, layout.id, answersLink, text, sizeof(text), &draws, &calls)
                           : -100;
            Check(answer == 1 && std::strcmp(text, "made item tip") == 0 && draws == 1 && calls == 1,
                  "transfer preview drawn and described through AsItemLink (" + what + "): '" + text + "', " +
                      std::to_string(draws) + " draw");
            gwtest_close(L);
            fx_end();
            fx_begin();
            L = gwtest_newstate();
            text[0] = '\0';
            answer = split ? fx_split_made_item(split, L, layout.id, answersLink, text, sizeof(text), &draws, &calls)
                           : -100;
            Check(answer == 1 && std::strcmp(text, "made item tip") == 0 && draws == 1 && calls == 1,
                  "split output drawn and described through AsItemLink (" + what + "): '" + text + "', " +
                      std::to_string(draws) + " draw");
            gwtest_close(L);
            fx_end();
        }
    }
    char text[64] = {};
    int calls = -1, draws = -1;
    fx_begin();
    int answer = suit ? fx_outfit_made_item(suit, 3, 0, text, sizeof(text), &calls) : -100;
    Check(answer == 1 && text[0] == '\0' && calls == 0,
          "outfit grid item without type information: no text, no call (answer " + std::to_string(answer) + ")");
    fx_end();
    fx_begin();
    lua_State* L = gwtest_newstate();
    answer = merge ? fx_merge_made_item(merge, L, 3, 0, text, sizeof(text), &draws, &calls) : -100;
    Check(answer == 1 && text[0] == '\0' && draws == 0 && calls == 0,
          "transfer preview without type information: not drawn, no text, no call (answer " + std::to_string(answer) + ")");
    gwtest_close(L);
    fx_end();
    fx_begin();
    L = gwtest_newstate();
    answer = split ? fx_split_made_item(split, L, 3, 0, text, sizeof(text), &draws, &calls) : -100;
    Check(answer == 1 && text[0] == '\0' && draws == 0 && calls == 0,
          "split output without type information: not drawn, no text, no call (answer " + std::to_string(answer) + ")");
    gwtest_close(L);
    fx_end();
}

} // namespace

int main()
{
    // The load-time rule on client.log: a file of exactly 1 MiB stays, one byte more is deleted.
    WriteLog(0x100000);
    HMODULE library = LoadLibraryA("Gearwright.dll");
    Check(library != nullptr, "Gearwright.dll loads with its imports (Vellumark.dll, lua5.1.dll)");
    if (!library) {
        std::printf("windows: %d passed, %d failed\n", g_passed, g_failed + 1);
        return 1;
    }
    Check(LogExists(), "a client.log of 1,048,576 bytes is kept at load");
    Check(FreeLibrary(library) != 0, "FreeLibrary tears the static data down");
    WriteLog(0x100001);
    library = LoadLibraryA("Gearwright.dll");
    Check(library && !LogExists(), "a client.log of 1,048,577 bytes is deleted at load");

    HMODULE vellumark = GetModuleHandleA("Vellumark.dll");
    auto setFactory = vellumark ? reinterpret_cast<void(__cdecl*)(ImageMaker)>(
                                      reinterpret_cast<void*>(GetProcAddress(vellumark, "VellumarkSetFactory")))
                                : nullptr;
    Check(setFactory != nullptr, "the library's Vellumark.dll import is the loaded test image library");
    if (setFactory)
        setFactory(fx_make_image);

    Factory factories[18] = {};
    int found = 0;
    for (int i = 0; i < 18; ++i) {
        factories[i] = reinterpret_cast<Factory>(reinterpret_cast<void*>(GetProcAddress(library, kExports[i].exportName)));
        found += factories[i] ? 1 : 0;
    }
    Check(found == 18, "all 18 factories are found by name");

    // Every factory, IModule and listener slot, and the deleting destructor, called from the fixture.
    fx_begin();
    for (int i = 0; i < 18; ++i) {
        const int failed = factories[i] ? fx_check_module(factories[i], kExports[i].moduleName, i) : -1;
        char what[160];
        std::snprintf(what, sizeof(what), "%s: every IModule and listener slot and DestroySelf (mask %d)",
                      kExports[i].exportName, failed);
        Check(failed == 0, what);
    }
    fx_end();

    // A refine: the request the Microsoft-ABI hub receives.
    fx_begin();
    lua_State* L = gwtest_newstate();
    unsigned char request[138] = {};
    int service = -1;
    const int imageDraws = factories[0] ? fx_refine_session(factories[0], L, request, &service) : -100;
    unsigned char expected[138] = {0x01, 0x00, 0x00, 0x01, 0xFF, 0x04, 0x01, 0x01, 0x00, 0x01, 0xFF, 0x0A, 0x02};
    Check(imageDraws > 0, "refine: the animation draws through the client's images (" + std::to_string(imageDraws) + ")");
    Check(service == 5 && std::memcmp(request, expected, sizeof(request)) == 0,
          "refine: service " + std::to_string(service) + " request " + Hex(request, 16));
    gwtest_close(L);
    fx_end();

    // A capability trigger: level 60 and the instance part 1000.
    fx_begin();
    const int total = factories[1] ? fx_capability_trigger(factories[1]) : -100;
    Check(total == 1060, "capability: the total set on the player is " + std::to_string(total));
    fx_end();

    CheckModuleConversions(factories);

    // The type bridge on Microsoft-ABI objects, as the DLL is built.
    fx_begin();
    IEquipItem* equip = AsEquipItem(fx_equipment());
    Check(equip == fx_equipment_part() && static_cast<void*>(equip) != static_cast<void*>(fx_equipment()),
          "AsEquipItem finds the equipment part at its non-zero offset");
    Check(equip && equip->GetGrade() == 5, "the found equipment part answers through its own vtable");
    Check(AsEquipItem(fx_plain_item()) == nullptr, "AsEquipItem of an item that is no equipment is null");
    Check(AsEquipItem(fx_bare_item()) == nullptr, "AsEquipItem of an object without type information is null");
    Check(AsEquipItem(nullptr) == nullptr, "AsEquipItem of null is null");
    IEffectFunc* func = AsEffectFunc(fx_effect());
    if (func)
        func->Prepare();
    Check(func == fx_effect_part() && fx_effect_prepared() == 1, "AsEffectFunc finds the effect's second base");
    Check(AsEffectFunc(fx_plain_effect()) == nullptr, "AsEffectFunc of an effect without it is null");
    IActorAttach* attach = AsActorAttach(fx_model());
    Check(attach == fx_model_part() && attach && attach->GetAttachPoint(3, 3, 1, 0) == 9003,
          "AsActorAttach finds the model's attach interface");
    for (int which = 0; which < 3; ++which) {
        IActorAttach* second = AsActorAttach(fx_socket_model(which));
        const char* what[3] = {"AsActorAttach finds a second interface of another name 16 bytes in",
                               "AsActorAttach finds a virtual second interface through the virtual-base table",
                               "AsActorAttach of a model with a single base is null"};
        Check(second == fx_socket_part(which) && second != static_cast<void*>(fx_socket_model(which)), what[which]);
        // The container's restore asks (3, 3, 1, 0) there, as reputation asks (3, 0, 1, 0) above.
        if (second) {
            fx_socket_asked();
            const int point = second->GetAttachPoint(3, 3, 1, 0);
            const int* asked = fx_socket_asked();
            const int expected[5] = {3, 3, 1, 0, 1};
            Check(point == 7003 && std::memcmp(asked, expected, sizeof(expected)) == 0,
                  WithValues("the found second interface answers (3, 3, 1, 0) in its own slot", "asked, calls", asked,
                             5));
        }
    }
    Check(AsActorAttach(fx_bare_model()) == nullptr, "AsActorAttach of a model without type information is null");
    fx_end();

    CheckMadeViewItems(factories[14], factories[8], factories[11]);

    Check(FreeLibrary(library) != 0, "the library unloads after the sessions");
    UnloadAfterTheHostIsGone();
    DeleteFileA("client.log");
    std::printf("windows: %d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
