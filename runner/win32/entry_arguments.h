// The host's command line as the app's entry arguments: UTF-8, without the program path.
#pragma once

#include <string>
#include <vector>

namespace kelmar::win32 {

// One UTF-16 string as UTF-8. Null, empty or invalid UTF-16 (an unpaired surrogate) give "".
std::string ConvertWideToUtf8(const wchar_t *text);

// `commandLine` split by the system's rules (CommandLineToArgvW), the first entry (the program
// path) dropped and each further one converted. An unsplittable line gives no arguments.
std::vector<std::string> SplitEntryArguments(const wchar_t *commandLine);

// The process's own command line (GetCommandLineW, not wWinMain's parameter) through
// SplitEntryArguments.
std::vector<std::string> CollectEntryArguments();

} // namespace kelmar::win32
