#include "entry_arguments.h"

#include <windows.h>

#include <shellapi.h>

namespace kelmar::win32 {

std::string ConvertWideToUtf8(const wchar_t *text) {
    if (!text)
        return {};
    // With WC_ERR_INVALID_CHARS an unpaired surrogate fails the conversion instead of turning
    // into U+FFFD: the app gets "" rather than a silently altered argument.
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string result(size_t(length - 1), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, result.data(), length, nullptr,
                            nullptr) == 0)
        return {};
    return result;
}

std::vector<std::string> SplitEntryArguments(const wchar_t *commandLine) {
    int count = 0;
    wchar_t **split = CommandLineToArgvW(commandLine, &count);
    if (!split)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(ConvertWideToUtf8(split[i]));
    LocalFree(split);
    return arguments;
}

std::vector<std::string> CollectEntryArguments() {
    return SplitEntryArguments(GetCommandLineW());
}

} // namespace kelmar::win32
