// The few operating-system calls the library makes. On the DLL they are the Win32 calls themselves; on
// Linux they are small equivalents, so module code is the same on both.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace gw {

// Milliseconds since an arbitrary start; wraps like the Win32 tick counter.
uint32_t TickCount();
// A source that answers in place of the system's tick counter (null: the system's again). Sessions that
// step time by hand (the tests) set it; the library itself never does.
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);
// Atomically stores value and answers the previous one.
int32_t InterlockedSwap(volatile int32_t* target, int32_t value);
// Yields the processor (0) or sleeps.
void SleepMs(uint32_t milliseconds);
// Deletes a file; failures are ignored.
void DeleteFileNamed(const char* path);
// Bounded formatting: never writes past size bytes and always terminates (when size > 0). Answers the
// number of characters stored. The Win32 formatter behind it knows no floating-point conversions.
int FormatText(char* buffer, int size, const char* format, ...);
int FormatTextV(char* buffer, int size, const char* format, va_list args);

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime CurrentLocalTime();

} // namespace gw
