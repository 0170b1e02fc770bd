// The demo loads the built library by its file, as the client does, and runs short sessions on the test host.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "TestHost.h"

namespace demo {

using Factory = IModule* (*)(IKernel*, IModuleManager*, const char*);

struct Context {
    void* library = nullptr;
    // A factory of the loaded library by its export name (null when missing).
    Factory Find(const char* exportName) const;
};

// A module's own short session, printed as a readable trace. Sections run in registration order.
struct Section {
    const char* title;
    void (*run)(const Context& context);
};
std::vector<Section>& Sections();

struct Register {
    Register(const char* title, void (*run)(const Context&)) { Sections().push_back({title, run}); }
};

// Prints "  text" lines.
void Say(const char* format, ...);

} // namespace demo
