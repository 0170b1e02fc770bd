// The demo's texts on the terminal. Everything it prints is GBK (the library's texts, the test host's and the
// demo's own literals, all compiled to code page 936); a UTF-8 terminal gets them converted, any other terminal
// the bytes as they are. The conversion is for display only: the library's bytes are never changed, and where
// the exact bytes matter the demo prints them in hex.
#include "Demo.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <clocale>
#include <cstdarg>

namespace demo {

namespace {

// The open conversion from GBK to the terminal's UTF-8, closed at exit (it holds nothing of the host).
struct Conversion {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    bool Open() const { return cd != reinterpret_cast<iconv_t>(-1); }
    ~Conversion()
    {
        if (Open())
            iconv_close(cd);
    }
};

Conversion g_toTerminal;

bool IsUtf8(const char* codeset)
{
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

void AppendEscaped(std::string& out, unsigned char byte)
{
    char escaped[5];
    std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
    out += escaped;
}

std::string Format(const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

void Show(const std::string& text)
{
    const std::string shown = ForTerminal(text);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
}

} // namespace

void SetUpTerminal()
{
    // The environment's locale tells the terminal's codeset. It is read and then put back to "C": the library
    // and the demo format numbers as they always do, whatever the user's locale says about decimal points.
    std::setlocale(LC_ALL, "");
    const bool utf8 = IsUtf8(nl_langinfo(CODESET));
    std::setlocale(LC_ALL, "C");
    if (utf8 && !g_toTerminal.Open())
        g_toTerminal.cd = iconv_open("UTF-8", "GBK");
}

std::string ForTerminal(const std::string& text)
{
    if (!g_toTerminal.Open())
        return text;
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char chunk[256];
        char* to = chunk;
        size_t toLeft = sizeof(chunk);
        const size_t done = iconv(g_toTerminal.cd, &in, &inLeft, &to, &toLeft);
        out.append(chunk, sizeof(chunk) - toLeft);
        if (done != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        // A byte that starts no GBK character here (a text cut inside a character, or not text at all) is
        // shown as \xNN, and the conversion goes on after it.
        AppendEscaped(out, static_cast<unsigned char>(*in));
        ++in;
        --inLeft;
        iconv(g_toTerminal.cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

void Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Show(Format(format, args));
    va_end(args);
}

void Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line = "  ";
    line += Format(format, args);
    line += '\n';
    Show(line);
    va_end(args);
}

} // namespace demo
