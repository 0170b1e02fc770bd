// Quiet diagnostics: the assertion reporter, the failed-lookup log line and the message log. None of them
// stops the program or shows anything to the player.
#pragma once

#include <ostream>

class IKernel;

// ReportAssertion(expression, file, line) is declared in Include/kernel.h.

namespace gw {

// The stream ReportAssertion writes to. The library never opens it on a file, so reports go nowhere
// unless a diagnostic build or a test attaches a buffer (AssertionStream().rdbuf(...)).
std::ostream& AssertionStream();

// The line a module writes when a host component it tests is missing at LoadUi:
// "Assert File:%s Line:%d" on the channel "VesperinLog", through IKernel::GetLogger (skipped without one).
void LogLookupFailure(IKernel* kernel, const char* sourcePath, int line);

// A fixed text as a whole line on "VesperinLog" (the text is the format: it holds no conversions).
void LogText(IKernel* kernel, const char* text);

// Formats into the message log's 1024-byte buffer and keeps each distinct text once. No module calls it.
void LogMessage(const char* format, ...);

// How many distinct texts the message log holds (for diagnostics and tests).
int LoggedMessageCount();

} // namespace gw
