// The demo loads the built library by its file, as the client does, and runs short sessions on the test host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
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

// Everything the demo prints is GBK text: the library's, the test host's and the demo's own (compiled to code
// page 936). The terminal's codeset is read once from the environment's locale at start.
void SetUpTerminal();
// The text as the terminal shows it: converted from GBK on a UTF-8 terminal, with any byte that starts no GBK
// character shown as \xNN; unchanged on any other terminal. For display only.
std::string ForTerminal(const std::string& text);
// Prints the formatted text for the terminal.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints "  text" lines for the terminal.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The first count bytes (at most all of them, and all by default) as "0A 1B ...".
std::string Hex(const std::vector<uint8_t>& bytes, size_t count = SIZE_MAX);

// A module's script events by id, for the trace.
using EventNames = std::map<int, const char*>;
// Prints the script events raised since seen as "script event ID NAME(arguments)" ("?" for an id not named),
// each line after indent, and moves seen past them.
void PrintNewEvents(const th::Host& host, const EventNames& names, size_t& seen, const char* indent = "");

// Prints the service and the first bytes of the last request sent, or "no request".
void PrintRequest(const th::Host& host, int bytes);

// Draws frames until the condition holds (at most most frames), numbering them from from and printing runs
// of identical draws on one line. Answers the number of the next frame.
template <class Session, class Until>
int DrawAndPrint(Session& s, int from, Until until, int most = 100)
{
    std::string last;
    int runStart = from, drawn = 0;
    auto flush = [&](int end) {
        if (end < runStart)
            return;
        const std::string what = last.empty() ? "(nothing)" : last;
        if (end == runStart)
            Say("draw %d: %s", runStart, what.c_str());
        else
            Say("draws %d-%d: %s", runStart, end, what.c_str());
    };
    while (!until() && drawn < most) {
        const std::string now = s.DrawFrame();
        const int index = from + drawn++;
        if (drawn > 1 && now != last) {
            flush(index - 1);
            runStart = index;
        }
        last = now;
    }
    flush(from + drawn - 1);
    return from + drawn;
}

} // namespace demo
