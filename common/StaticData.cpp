// The library's static data, built in one fixed order before the library entry runs and destroyed in the
// reverse order at unload: the assertion stream, the message log (whose start-up check trims an oversized
// client.log), the script-event table, then the colour-code table. Keeping them in one translation unit is
// what fixes that order.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "Diagnostics.h"
#include "Platform.h"
#include "ScriptEventSeeds.h"
#include "ScriptEvents.h"
#include "kernel.h"

namespace {

class MessageLog {
public:
    MessageLog()
    {
        // Open untranslated, seek to the end and take the position as a 64-bit size. The 32-bit Linux build
        // opens it as a large file: a log past 2 GiB would otherwise fail to open and never be trimmed.
#if defined(_WIN32)
        FILE* existing = std::fopen(kFileName, "rb");
#else
        FILE* existing = fopen64(kFileName, "rb");
#endif
        if (existing) {
            long long size = -1;
#if defined(_WIN32)
            if (_fseeki64(existing, 0, SEEK_END) == 0)
                size = static_cast<long long>(_ftelli64(existing));
#else
            if (fseeko64(existing, 0, SEEK_END) == 0)
                size = static_cast<long long>(ftello64(existing));
#endif
            std::fclose(existing);
            if (size > kMaxSize)
                gw::DeleteFileNamed(kFileName);
        }
        if (m_file)
            std::fputs("\n\n", m_file);
    }

    ~MessageLog()
    {
        if (m_file)
            std::fclose(m_file);
    }

    void Log(const char* format, va_list args)
    {
        gw::FormatTextV(m_buffer, sizeof(m_buffer), format, args);
        m_buffer[sizeof(m_buffer) - 1] = '\0';
        for (const std::string& kept : m_texts)
            if (kept == m_buffer)
                return;
        m_texts.emplace_back(m_buffer);
        if (m_file) {
            const gw::LocalTime t = gw::CurrentLocalTime();
            std::fprintf(m_file, "[%d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d]%s\n", t.year, t.month, t.day, t.hour,
                         t.minute, t.second, t.millisecond, m_buffer);
            std::fflush(m_file);
        }
    }

    int Count() const { return static_cast<int>(m_texts.size()); }

private:
    static constexpr const char* kFileName = "client.log";
    static constexpr long long kMaxSize = 0x100000;

    std::list<std::string> m_texts;
    FILE* m_file = nullptr; // never opened by this library
    char m_buffer[1024] = {};
};

std::vector<gw::ScriptEventRow> BuildScriptEventTable()
{
    std::vector<gw::ScriptEventRow> rows;
    rows.reserve(std::size(gw::kScriptEventSeeds));
    for (const gw::ScriptEventSeed& seed : gw::kScriptEventSeeds)
        rows.push_back({seed.id, seed.name});
    return rows;
}

struct ColourCodes {
    const char* entries[gw::kColourCodeCount];
    ColourCodes()
    {
        using namespace gw::txt::Colours;
        entries[0] = gw::Clear(kColour0);
        entries[1] = gw::Clear(kColour1);
        entries[2] = gw::Clear(kColour2);
        entries[3] = gw::Clear(kColour3);
        entries[4] = "/C42";
        entries[5] = gw::Clear(kColour5);
        entries[6] = gw::Clear(kColour6);
        entries[7] = gw::Clear(kColour7);
        entries[8] = nullptr;
    }
};

// ---- in construction order ----
std::ofstream g_assertionStream;
MessageLog g_messageLog;
const std::vector<gw::ScriptEventRow> g_scriptEvents = BuildScriptEventTable();
const ColourCodes g_colourCodes;

} // namespace

void ReportAssertion(const char* expression, const char* file, int line)
{
    std::ostream& out = g_assertionStream;
    out << "ASSERT Detected:\n  expression is: " << (expression ? expression : "") << "\n  file = "
        << (file ? file : "") << "\n  line=" << line << "\n\n";
}

namespace gw {

std::ostream& AssertionStream() { return g_assertionStream; }

void LogMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    g_messageLog.Log(format, args);
    va_end(args);
}

int LoggedMessageCount() { return g_messageLog.Count(); }

const std::vector<ScriptEventRow>& ScriptEventTable() { return g_scriptEvents; }

const char* const* ColourCodeTable() { return g_colourCodes.entries; }

} // namespace gw
