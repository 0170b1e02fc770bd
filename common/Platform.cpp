/*
 * Gives the library one set of system calls with two implementations, chosen at compile time by
 * _WIN32. Formatting, sleeping, file deletion, local time and the atomic swap have a Win32 and a
 * POSIX body each. FormatText and TickCount are shared and sit on top of whichever body was
 * compiled; TickCount first asks the replaceable source kept in g_tickSource.
 */
#include "Platform.h"

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#include <shlwapi.h>
#else
#include <sched.h>
#include <time.h>
#include <unistd.h>
#endif

namespace gw {

namespace {
TickSource g_tickSource = nullptr;
}

#if defined(_WIN32)

static uint32_t SystemTickCount() { return ::GetTickCount(); }

int32_t InterlockedSwap(volatile int32_t* target, int32_t value)
{
    return ::InterlockedExchange(reinterpret_cast<volatile LONG*>(target), value);
}

void SleepMs(uint32_t milliseconds) { ::Sleep(milliseconds); }

void DeleteFileNamed(const char* path) { ::DeleteFileA(path); }

LocalTime CurrentLocalTime()
{
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

int FormatTextV(char* buffer, int size, const char* format, va_list args)
{
    if (!buffer || size <= 0)
        return 0;
    // Terminated up front, so a null format leaves an empty string rather than old contents.
    buffer[0] = '\0';
    if (!format)
        return 0;
    ::wvnsprintfA(buffer, size, format, args);
    buffer[size - 1] = '\0';
    // Counted from the buffer, since the answer must be what was stored after any truncation.
    return static_cast<int>(std::strlen(buffer));
}

#else

static uint32_t SystemTickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Multiplied in 64 bits and then cut to 32, so the value wraps after about 49.7 days. 5 s and
    // 250000000 ns give 5250.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

int32_t InterlockedSwap(volatile int32_t* target, int32_t value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

void SleepMs(uint32_t milliseconds)
{
    // Handled apart so that a zero wait gives up the processor, as Sleep(0) does on Win32.
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    usleep(static_cast<useconds_t>(milliseconds) * 1000u);
}

void DeleteFileNamed(const char* path)
{
    if (path)
        unlink(path);
}

LocalTime CurrentLocalTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0, while the Win32 fields need no shift: 124 and 0
    // become 2024 and 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
            static_cast<int>(now.tv_nsec / 1000000)};
}

int FormatTextV(char* buffer, int size, const char* format, va_list args)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    if (!format)
        return 0;
    vsnprintf(buffer, static_cast<size_t>(size), format, args);
    buffer[size - 1] = '\0';
    // vsnprintf returns the length the full text would have had: 10 characters into 8 bytes answer
    // 10, but 7 are stored, so the buffer is measured instead.
    return static_cast<int>(std::strlen(buffer));
}

#endif

int FormatText(char* buffer, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = FormatTextV(buffer, size, format, args);
    va_end(args);
    return n;
}

uint32_t TickCount() { return g_tickSource ? g_tickSource() : SystemTickCount(); }

void SetTickSource(TickSource source) { g_tickSource = source; }

} // namespace gw
