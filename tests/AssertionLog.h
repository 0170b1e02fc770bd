// The reports ReportAssertion writes while a test looks, read back as (expression, line).
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Diagnostics.h"

namespace th {

// Captures the assertion stream for as long as the object lives. Copying is deleted because a
// second destructor would put the old buffer back again, and nested captures must end in reverse
// order.
class Assertions {
public:
    Assertions() : m_previous(gw::AssertionStream().rdbuf(&m_buffer)) {}
    ~Assertions() { gw::AssertionStream().rdbuf(m_previous); }
    Assertions(const Assertions&) = delete;
    Assertions& operator=(const Assertions&) = delete;

    // Reading consumes nothing, so each call returns every match since construction, oldest first;
    // "  line=-1" gives -1.
    std::vector<int> Lines() const
    {
        std::vector<int> lines;
        for (const std::string& line : Matches("  line=(-?[0-9]+)\n"))
            lines.push_back(std::stoi(line));
        return lines;
    }
    std::vector<std::string> Expressions() const { return Matches("expression is: ([^\n]*)\n"); }

private:
    std::vector<std::string> Matches(const char* pattern) const
    {
        // The regex iterators point into this string, so it needs a name that outlives the loop.
        const std::string text = m_buffer.str();
        const std::regex re(pattern);
        std::vector<std::string> out;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
            out.push_back((*it)[1]);
        return out;
    }
    std::stringbuf m_buffer;
    std::streambuf* m_previous;
};

} // namespace th
