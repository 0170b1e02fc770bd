// Loads the library by file, creates every module on the test host, raises LoadUi and prints what each
// module looked up and registered; then each module's own session.
#include "Demo.h"

#include <dlfcn.h>

#include <set>

namespace demo {

// The vector is a local static because the Register objects of the other demo files call this
// while static data is still being initialised, and the order between files is not fixed. The
// first caller builds it, so no registration can come before the vector exists.
std::vector<Section>& Sections()
{
    static std::vector<Section> sections;
    return sections;
}

Factory Context::Find(const char* exportName) const
{
    // The symbol comes back untyped, and the cast takes it on trust that the export has the
    // Factory signature. The single-module demos cast the result again to a factory that returns
    // their own interface.
    return reinterpret_cast<Factory>(dlsym(library, exportName));
}

std::string Hex(const std::vector<uint8_t>& bytes, size_t count)
{
    std::string out;
    // Both bounds matter: count may be SIZE_MAX for the whole vector, or more than a short request
    // holds. With 3 bytes and a count of 9, three are printed.
    for (size_t i = 0; i < count && i < bytes.size(); ++i) {
        // Two digits and the terminating zero need three bytes, so four are enough for a uint8_t.
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%02X", bytes[i]);
        if (i)
            out += ' ';
        out += hex;
    }
    return out;
}

void PrintNewEvents(const th::Host& host, const EventNames& names, size_t& seen, const char* indent)
{
    // The host keeps its whole event list, and seen is the index of the first event not printed
    // yet. A caller keeps one counter for each host and passes it again after each step; with 5
    // events and seen at 3, events 3 and 4 are printed and seen becomes 5.
    const auto& events = host.ui.scriptEvents;
    for (; seen < events.size(); ++seen) {
        auto name = names.find(events[seen].id);
        Say("%sscript event %d %s(%s)", indent, events[seen].id, name == names.end() ? "?" : name->second,
            events[seen].args.c_str());
    }
}

void PrintRequest(const th::Host& host, int bytes)
{
    const th::Event* request = host.LastRequest();
    if (!request) {
        Say("no request");
        return;
    }
    Say("request: service %d, bytes 0-%d: %s", int(request->p[0]), bytes - 1,
        Hex(request->request, size_t(bytes)).c_str());
}

} // namespace demo

namespace {

struct ModuleEntry {
    const char* exportName;
    const char* moduleName;
};

// #factory turns the factory's identifier into text, so the name passed to dlsym comes from the
// same list that declares the export and cannot drift from it.
#define DEMO_MODULE_ENTRY(factory, name) {#factory, name},
const ModuleEntry kModules[] = {GW_MODULE_EXPORTS(DEMO_MODULE_ENTRY)};
#undef DEMO_MODULE_ENTRY

// Works in two passes. The first creates, subscribes and registers the modules; the second raises
// LoadUi on them one at a time. With the hub filled beforehand, what a module can look up during
// LoadUi does not depend on its place in kModules.
void Overview(const demo::Context& context)
{
    th::Host host;
    std::vector<IModule*> modules;
    int id = 100;
    for (const ModuleEntry& entry : kModules) {
        demo::Factory factory = context.Find(entry.exportName);
        IModule* module = factory ? factory(&host.kernel, &host.manager, entry.moduleName) : nullptr;
        if (!module) {
            demo::Print("%-26s factory missing\n", entry.exportName);
            continue;
        }
        // The id is raised before use, so the first module gets 101. A missing factory skips this
        // step and uses up no id.
        module->SetModuleId(++id);
        // This relies on the module's layout: the IEventListener part starts one pointer after the
        // IModule part. A change to the base classes or their order must be matched here and at
        // the dispatch below.
        auto* listener = reinterpret_cast<IEventListener*>(reinterpret_cast<unsigned char*>(module) + sizeof(void*));
        listener->SubscribeAll(&host.events);
        host.manager.modules[entry.moduleName] = module;
        host.hub.Register(entry.moduleName, module);
        modules.push_back(module);
    }
    demo::Print("created %zu modules; %zu event subscriptions\n\n", modules.size(), host.events.subscriptions.size());

    // LoadUi module by module, so each one's lookups and registrations can be told apart.
    for (IModule* module : modules) {
        // The four sizes mark where the host's logs stand before this module's LoadUi. Whatever
        // lies past a mark afterwards is printed as this module's.
        const size_t lookups = host.hub.lookups.size();
        const size_t callbacks = host.ui.callbacks.size();
        const size_t lua = host.ui.lua.size();
        const size_t logs = host.logger.lines.size();
        EventRecord load{};
        load.Type = 2;
        load.SubType = 1;
        // The event goes straight to one listener and not through host.events, where all the
        // modules have subscribed; otherwise the marks could not separate them.
        reinterpret_cast<IEventListener*>(reinterpret_cast<unsigned char*>(module) + sizeof(void*))->DispatchEvent(&load);

        demo::Print("%s (id %d)\n", module->GetModuleName(), module->GetModuleId());
        std::string found;
        for (size_t i = lookups; i < host.hub.lookups.size(); ++i)
            found += (found.empty() ? "\"" : ", \"") + host.hub.lookups[i] + '"';
        demo::Say("looked up: %s", found.empty() ? "-" : found.c_str());
        demo::Say("callbacks: %zu", host.ui.callbacks.size() - callbacks);
        std::string names;
        for (size_t i = lua; i < host.ui.lua.size(); ++i)
            names += (names.empty() ? "" : ", ") + host.ui.lua[i].name;
        demo::Say("Lua functions: %s", names.empty() ? "-" : names.c_str());
        for (size_t i = logs; i < host.logger.lines.size(); ++i)
            demo::Say("log: %s", host.logger.lines[i].c_str());
    }
    // UnloadUi comes before the Release calls, while the module objects still exist to handle it.
    // The host is a local of this function and so outlives them.
    host.UnloadUi();
    demo::Print("\nUnloadUi: %zu modules unregistered their callbacks\n", host.ui.unregistered.size());
    for (IModule* module : modules)
        module->Release();
}

// The constructor adds the section during static initialisation, before main reads the list.
demo::Register overview("Every module loads", &Overview);

} // namespace

int main(int argc, char** argv)
{
    demo::SetUpTerminal();
    const char* file = argc > 1 ? argv[1] : GW_LIBRARY_FILE;
    demo::Context context;
    // RTLD_NOW resolves the library's functions here, so an unresolved one is reported as a load
    // failure and not in the middle of a session. RTLD_LOCAL keeps its symbols out of the global
    // scope; Find goes through the handle.
    context.library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!context.library) {
        std::fprintf(stderr, "cannot load %s: %s\n", file, dlerror());
        return 1;
    }
    std::printf("loaded %s\n", file); // the path is the terminal's own text
    int found = 0;
    // The comparison adds 1 for a factory that was found and 0 for a missing one. The sections run
    // whatever the count, but the exit code is 0 only for the full 18.
    for (const ModuleEntry& entry : kModules)
        found += context.Find(entry.exportName) != nullptr;
    demo::Print("%d of 18 factories found by name\n", found);

    for (const demo::Section& section : demo::Sections()) {
        demo::Print("\n=== %s ===\n", section.title);
        section.run(context);
    }
    // Closed after the last section has returned, because the code of the modules they create
    // lives in the library.
    dlclose(context.library);
    return found == 18 ? 0 : 1;
}
