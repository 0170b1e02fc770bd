// The quiet diagnostics: the assertion reporter's exact output, the single-instance pointer's report, the
// client.log size rule run by the library's own start-up when the client loads it, and the message log.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Diagnostics.h"
#include "TestHost.h"

namespace {

// Attaches a buffer to the assertion stream for the life of the object, then puts the old one back.
class AssertionCapture {
public:
    AssertionCapture() : m_previous(gw::AssertionStream().rdbuf(&m_buffer)) {}
    ~AssertionCapture() { gw::AssertionStream().rdbuf(m_previous); }
    std::string Text() const { return m_buffer.str(); }

private:
    std::stringbuf m_buffer;
    std::streambuf* m_previous;
};

TEST(ReportAssertion, WritesTheReportByteForByteAndReturns)
{
    // Reports made while nothing is attached go nowhere and must not spoil later ones.
    ReportAssertion("lost", "nowhere", 1);

    struct Case {
        const char* expression;
        const char* file;
        int line;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"m_pSingleton", "Include\\kernel", 1208,
         "ASSERT Detected:\n  expression is: m_pSingleton\n  file = Include\\kernel\n  line=1208\n\n"},
        {"lua_gettop(L) == 2", "GameLogic\\Gearwright\\EquipExchange", 0,
         "ASSERT Detected:\n  expression is: lua_gettop(L) == 2\n  file = GameLogic\\Gearwright\\EquipExchange\n"
         "  line=0\n\n"},
        {"", "", -1, "ASSERT Detected:\n  expression is: \n  file = \n  line=-1\n\n"},
        {nullptr, nullptr, INT_MIN, "ASSERT Detected:\n  expression is: \n  file = \n  line=-2147483648\n\n"},
        {"\xB2\xE2\xCA\xD4", "x", INT_MAX, "ASSERT Detected:\n  expression is: \xB2\xE2\xCA\xD4\n  file = x\n"
                                             "  line=2147483647\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        AssertionCapture capture;
        ReportAssertion(c.expression, c.file, c.line);
        EXPECT_EQ(capture.Text(), c.expected);
    }
}

// Every module class clears its single-instance pointer when an object of it is destroyed; the one destroyed
// after that finds it already clear and reports it once, then goes away normally.
TEST(ReportAssertion, EveryModuleClassReportsADestructionAfterItsSingletonWasCleared)
{
    using Factory = IModule* (*)(IKernel*, IModuleManager*, const char*);
#define FACTORY(f) {#f, [](IKernel* k, IModuleManager* m, const char* n) -> IModule* { return f(k, m, n); }}
    const std::vector<std::pair<const char*, Factory>> factories = {
        FACTORY(CreateEquipRefine),       FACTORY(CreateFightingCapabilitySystem),
        FACTORY(CreateEquipCardCompose),  FACTORY(CreateEquipBeset),
        FACTORY(CreateEquipCardDecompose), FACTORY(CreateStoneSplit),
        FACTORY(CreateEquipRaise),        FACTORY(CreateEquipGodBlessCast),
        FACTORY(CreateEquipAttrMerge),    FACTORY(CreateEquipAttrRepair),
        FACTORY(CreateEquipEmbroider),    FACTORY(CreateEquipSplit),
        FACTORY(CreateEquipExchange),     FACTORY(CreateEquipLock),
        FACTORY(CreateEquipSuit),         FACTORY(CreateHpMpContainer),
        FACTORY(CreateReputationSystem),  FACTORY(CreateEquipOther),
    };
#undef FACTORY
    const std::string once = "ASSERT Detected:\n  expression is: m_pSingleton\n  file = Include\\kernel\n"
                             "  line=1208\n\n";
    for (const auto& [name, factory] : factories) {
        SCOPED_TRACE(name);
        th::Host host;
        // No manager: Release deletes the module at once.
        IModule* first = factory(&host.kernel, nullptr, "First");
        IModule* second = factory(&host.kernel, nullptr, "Second");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        AssertionCapture capture;
        EXPECT_EQ(first->Release(), 0);
        EXPECT_EQ(capture.Text(), "");
        EXPECT_EQ(second->Release(), 0);
        EXPECT_EQ(capture.Text(), once);
        // A new object is reached again and goes away without a report.
        IModule* third = factory(&host.kernel, nullptr, "Third");
        ASSERT_NE(third, nullptr);
        third->Release();
        EXPECT_EQ(capture.Text(), once);
    }
}

// ---- client.log at load ----

class ScratchDirectory {
public:
    ScratchDirectory()
    {
        char pattern[] = "/tmp/gw-clientlog-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made)
            m_path = made;
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd)))
            m_previous = cwd;
    }
    ~ScratchDirectory()
    {
        if (!m_previous.empty())
            (void)chdir(m_previous.c_str());
        for (const std::string& f : m_files)
            unlink((m_path + "/" + f).c_str());
        if (!m_path.empty())
            rmdir(m_path.c_str());
    }
    bool Ok() const { return !m_path.empty() && !m_previous.empty(); }
    std::string File(const std::string& name)
    {
        m_files.push_back(name);
        return m_path + "/" + name;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path, m_previous;
    std::vector<std::string> m_files;
};

bool CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in.good() && out.good();
}

// A file of that size, sparse where the file system allows it.
bool MakeFile(const std::string& path, long long size)
{
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_LARGEFILE, 0644);
    if (fd < 0)
        return false;
    const bool ok = ftruncate64(fd, size) == 0;
    close(fd);
    return ok;
}

long long FileSize(const std::string& path)
{
    struct stat64 st {};
    return stat64(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

TEST(ClientLog, AnOversizedLogIsDeletedWhenTheLibraryLoads)
{
    struct Case {
        const char* what;
        long long size; // -1: no client.log at all
        bool stays;
    };
    const std::vector<Case> cases = {
        {"one byte over 1 MiB", 1048577, false},
        {"exactly 1 MiB", 1048576, true},
        {"empty", 0, true},
        {"none", -1, true},
        {"past 2 GiB", 3LL << 30, false},
        {"4 GiB and one byte (does not wrap to one byte)", (4LL << 30) + 1, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory dir;
        ASSERT_TRUE(dir.Ok());
        const std::string log = dir.File("client.log");
        if (c.size >= 0) {
            ASSERT_TRUE(MakeFile(log, c.size));
        }
        // A copy under its own name: a library already resident would not run its start-up again.
        const std::string library = dir.File("libGearwright-load" + std::to_string(n++) + ".so");
        ASSERT_TRUE(CopyFile(GW_LIBRARY_FILE, library));

        ASSERT_EQ(chdir(dir.Path().c_str()), 0);
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        EXPECT_NE(dlsym(handle, "CreateEquipRefine"), nullptr);
        EXPECT_EQ(dlclose(handle), 0);

        const long long expected = (c.size >= 0 && c.stays) ? c.size : -1;
        EXPECT_EQ(FileSize(log), expected);
    }
}

// ---- message log ----

TEST(MessageLog, KeepsEachDistinctTextOnceAfterTheCut)
{
    const std::string base = "MessageLog.Cut|";
    const std::string fill1023 = base + std::string(1023 - base.size(), 'a');
    struct Step {
        const char* what;
        std::string text;
        int added;
    };
    const std::vector<Step> steps = {
        {"a new text", "MessageLog.First", 1},
        {"the same text again", "MessageLog.First", 0},
        {"a text differing in one byte", "MessageLog.Firsu", 1},
        {"1023 bytes: kept whole", fill1023, 1},
        {"longer, same first 1023 bytes", fill1023 + "tail that is cut", 0},
        {"far longer, same first 1023 bytes", fill1023 + std::string(5000, 'z'), 0},
        {"different in the last kept byte", fill1023.substr(0, 1022) + "b" + "tail", 1},
        {"the cut form of that one", fill1023.substr(0, 1022) + "b", 0},
        {"empty text", "", 1},
        {"empty again", "", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const int before = gw::LoggedMessageCount();
        gw::LogMessage("%s", s.text.c_str());
        EXPECT_EQ(gw::LoggedMessageCount() - before, s.added);
    }

    // The format is applied before the comparison; a null format logs the empty text.
    const int before = gw::LoggedMessageCount();
    gw::LogMessage("MessageLog.Format %d/%s", 7, "x");
    gw::LogMessage("MessageLog.Format 7/x");
    gw::LogMessage(nullptr);
    EXPECT_EQ(gw::LoggedMessageCount() - before, 1);
}

} // namespace
