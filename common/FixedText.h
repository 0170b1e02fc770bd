// Text built into a fixed buffer: every write is bounded by the buffer and leaves it terminated, and an
// append formats only the new part after the text already held (never the buffer into itself).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "Platform.h"

namespace gw {

template <int N>
class FixedText {
    static_assert(N > 0);

public:
    FixedText() { m_text[0] = '\0'; }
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
    // The pieces of a format done by hand where a line is built often: the same bytes as "%s", "%-Ns",
    // "%c" and "%d" give, cut at the buffer's end.
    void AppendText(const char* text) { CopyText(text); }
    void AppendPadded(const char* text, int width)
    {
        const int n = CopyText(text);
        if (width > n)
            AppendFill(' ', static_cast<size_t>(width - n));
    }
    void AppendChar(char c) { AppendBytes(&c, 1); }
    void AppendInt(int64_t value)
    {
        char digits[24];
        int at = sizeof(digits);
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        // 64-bit division is a library call on a 32-bit target: only the digits above 32 bits take it.
        while (magnitude > UINT32_MAX) {
            digits[--at] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        }
        uint32_t low = static_cast<uint32_t>(magnitude);
        do {
            digits[--at] = static_cast<char>('0' + low % 10);
            low /= 10;
        } while (low);
        if (value < 0)
            digits[--at] = '-';
        AppendBytes(digits + at, sizeof(digits) - static_cast<size_t>(at));
    }

    const char* Text() const { return m_text; }
    int Length() const { return m_length; }
    static constexpr int Capacity() { return N; }

private:
    size_t Room() const { return static_cast<size_t>(N - 1 - m_length); }
    // Copies up to the text's end or the buffer's, in one pass; answers the length of the whole text (cut
    // or not), as printf measures a width.
    int CopyText(const char* text)
    {
        if (!text)
            return 0;
        char* out = m_text + m_length;
        char* const end = m_text + (N - 1);
        const char* in = text;
        while (*in && out < end)
            *out++ = *in++;
        *out = '\0';
        m_length = static_cast<int>(out - m_text);
        while (*in)
            ++in;
        return static_cast<int>(in - text);
    }
    void AppendBytes(const char* bytes, size_t n)
    {
        n = n < Room() ? n : Room();
        if (n) {
            std::memcpy(m_text + m_length, bytes, n);
            m_length += static_cast<int>(n);
        }
        m_text[m_length] = '\0';
    }
    void AppendFill(char c, size_t n)
    {
        n = n < Room() ? n : Room();
        std::memset(m_text + m_length, c, n);
        m_length += static_cast<int>(n);
        m_text[m_length] = '\0';
    }

    // Only the text up to its terminator is ever read, so the rest is left as it is.
    char m_text[N];
    int m_length = 0;
};

} // namespace gw
