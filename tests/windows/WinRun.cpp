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
int __cdecl fx_outfit_made_item(Factory factory, int layout, int answersLink, char* text, int textSize, int* calls);
int __cdecl fx_merge_made_item(Factory factory, lua_State* L, int layout, int answersLink, char* text, int textSize,
                               int* draws, int* calls);
lua_State* gwtest_newstate();
void gwtest_close(lua_State* L);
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

// The item behind a view a module of the DLL made: the outfit grid's tooltip and the transfer preview's
// draw and tooltip reach its link through the bridge, however the fixture's class lays out its two
// interfaces and whichever of them the view answers; an object without type information gives up safely.
void CheckMadeViewItems(Factory suit, Factory merge)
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
    fx_end();

    CheckMadeViewItems(factories[14], factories[8]);

    Check(FreeLibrary(library) != 0, "the library unloads after the sessions");
    DeleteFileA("client.log");
    std::printf("windows: %d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
