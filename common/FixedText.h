// Text built into a fixed buffer: every write is bounded by the buffer and leaves it terminated, and an
// append formats only the new part after the text already held (never the buffer into itself).
#pragma once

#include <cstdarg>

#include "Platform.h"

namespace gw {

template <int N>
class FixedText {
    static_assert(N > 0);

public:
    void Clear()
    {
        m_text[0] = '\0';
        m_length = 0;
    }
    // Replaces the text.
    void Set(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        m_length = FormatTextV(m_text, N, format, args);
        va_end(args);
    }
    // Adds formatted text after the text held, cut at the buffer's end.
    void Append(const char* format, ...)
    {
        if (m_length >= N - 1)
            return;
        va_list args;
        va_start(args, format);
        m_length += FormatTextV(m_text + m_length, N - m_length, format, args);
        va_end(args);
    }
    const char* Text() const { return m_text; }
    int Length() const { return m_length; }
    static constexpr int Capacity() { return N; }

private:
    char m_text[N] = {};
    int m_length = 0;
};

} // namespace gw
