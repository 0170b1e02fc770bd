// docs/names.md lists every name the library hands to the host, from the catalogue; a client integrating the
// library registers its components and script names under exactly these texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Catalogue.h"

namespace {

// Builds the expected table by expanding the catalogue once, giving one row per entry in catalogue
// order.
std::string NameList()
{
    std::ostringstream out;
    out << "| block | kind | name | stored |\n|---|---|---|---|\n";
#define LIST_S(id, kind, clear) out << "| " << block << " | " #kind " | `" << clear << "` | scrambled |\n";
#define LIST_P(id, kind, clear) out << "| " << block << " | " #kind " | `" << clear << "` | plain |\n";
// Each block gets its own scope, where the row macros pick up the local variable block by name;
// the kind is stringized, while the clear name is streamed as a value.
#define LIST_BLOCK(ns, entries)                                                                               \
    {                                                                                                         \
        [[maybe_unused]] const char* block = #ns;                                                                            \
        entries(LIST_S, LIST_P)                                                                               \
    }
    GW_CATALOGUE_BLOCKS(LIST_BLOCK)
#undef LIST_BLOCK
#undef LIST_P
#undef LIST_S
    return out.str();
}

// The newline belongs to the marker, so the compared text starts at the table's header row and
// ends with the last row's newline, just as NameList() does.
const char kBegin[] = "<!-- names:begin -->\n";
const char kEnd[] = "<!-- names:end -->";

} // namespace

TEST(Catalogue, NamesDocumentListsEveryName)
{
    const std::string path = std::string(GW_SOURCE_DIR) + "/docs/names.md";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t begin = doc.find(kBegin);
    const size_t end = doc.find(kEnd);
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string listed = doc.substr(begin + sizeof(kBegin) - 1, end - begin - (sizeof(kBegin) - 1));
    const std::string expected = NameList();
    if (listed != expected && std::getenv("GW_UPDATE_NAMES")) {
        doc.replace(begin + sizeof(kBegin) - 1, end - begin - (sizeof(kBegin) - 1), expected);
        std::ofstream(path, std::ios::binary) << doc;
        return;
    }
    EXPECT_EQ(listed, expected) << "run scripts/update-names.sh to regenerate the name list of docs/names.md";
}
