// kelmar.exe end to end: a copy of it with a stand-in for `app` in its data folder, started with
// a real command line. The stand-in records what it got and what its calls of the frame table
// did to the window (recording_app.cpp).
#include "app_loader/app_loader.h"
#include "win32_window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Started {
    bool finished = false;
    DWORD exitCode = 0;
};

// A fresh folder for one case, under the prefix's temporary folder.
fs::path CaseFolder(const char *name) {
    const fs::path folder = fs::temp_directory_path() / "kelmar-host-tests" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

fs::path BuiltFile(const wchar_t *name) {
    return kelmar::runner::executableFolder() / name;
}

// kelmar.exe in `folder`, and `library` (if any) as its data\app.dll.
fs::path Install(const fs::path &folder, const wchar_t *library) {
    fs::copy_file(BuiltFile(L"kelmar.exe"), folder / "kelmar.exe");
    if (library) {
        fs::create_directories(folder / "data");
        fs::copy_file(BuiltFile(library), folder / "data" / "app.dll");
    }
    return folder / "kelmar.exe";
}

Started Start(const fs::path &program, const std::wstring &arguments,
              const fs::path &workingFolder) {
    std::wstring commandLine = L"\"" + program.wstring() + L"\"" + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    Started started;
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingFolder.c_str(), &startup, &process)) {
        ADD_FAILURE() << "cannot start kelmar.exe: " << GetLastError();
        return started;
    }
    started.finished = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    if (!started.finished)
        TerminateProcess(process.hProcess, 99);
    GetExitCodeProcess(process.hProcess, &started.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return started;
}

std::map<std::string, std::string> ReadRecord(const fs::path &dataFolder) {
    std::map<std::string, std::string> record;
    std::ifstream in(dataFolder / "record.txt");
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        if (space != std::string::npos)
            record[line.substr(0, space)] = line.substr(space + 1);
    }
    return record;
}

std::string Hex(const std::string &text) {
    std::ostringstream hex;
    for (unsigned char c : text)
        hex << std::hex << (c < 16 ? "0" : "") << int(c);
    return text.empty() ? "-" : hex.str();
}

std::string Bounds(LONG left, LONG top, LONG width, LONG height) {
    return std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(width) + "x" +
           std::to_string(height);
}

// What the system gives for the frame at `dpi`, in the order of the table's metrics.
std::string Metrics(UINT dpi) {
    return std::to_string(dpi) + "," + std::to_string(GetSystemMetricsForDpi(SM_CYSIZEFRAME, dpi)) +
           "," + std::to_string(GetSystemMetricsForDpi(SM_CYCAPTION, dpi)) + "," +
           std::to_string(GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi)) + "," +
           std::to_string(GetSystemMetricsForDpi(SM_CXBORDER, dpi));
}

bool MainWindowExists() {
    return FindWindowW(kelmar::win32::Win32Window::ClassName(), nullptr) != nullptr;
}

TEST(HostEndToEnd, ArgumentsReachTheAppAndItsTableCallsLandOnTheHiddenWindow) {
    const fs::path folder = CaseFolder("run");
    const fs::path program = Install(folder, L"recording_app.dll");
    const Started run = Start(program,
                              L" first \"Zo\u00eb Stra\u00dfe \u2713\""
                              L" \"https://app.kelmar.example/invite?token_hash=a%2Bb&type=invite\""
                              L" bad\xd800x last",
                              folder);
    ASSERT_TRUE(run.finished) << "kelmar.exe did not end after the app closed its window";
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_FALSE(MainWindowExists());

    auto record = ReadRecord(folder / "data");
    ASSERT_EQ(record["closing"], "1") << "the app did not get through its steps";

    // UTF-8, in order, without the program path; the invalid one empty in its place.
    EXPECT_EQ(record["argc"], "5");
    EXPECT_EQ(record["arg0"], Hex("first"));
    EXPECT_EQ(record["arg1"], Hex("Zo\xc3\xab Stra\xc3\x9f"
                                  "e \xe2\x9c\x93"));
    EXPECT_EQ(record["arg2"],
              Hex("https://app.kelmar.example/invite?token_hash=a%2Bb&type=invite"));
    EXPECT_EQ(record["arg3"], "-");
    EXPECT_EQ(record["arg4"], Hex("last"));
    EXPECT_EQ(record["argv-terminated"], "1");
    EXPECT_EQ(record["qt-window"], "0");

    EXPECT_EQ(record["loaded"], "1");
    EXPECT_EQ(record["dpi-aware"], "1");
    EXPECT_EQ(record["visible-at-entry"], "0");
    EXPECT_EQ(record["visible-before-allowed"], "0");
    EXPECT_EQ(record["visible-after-show"], "1");

    // Borderless: the client area is the whole window, the system resizes at the edges only.
    const std::string initial = record["initial"];
    EXPECT_EQ(record["client"], initial.substr(initial.rfind(',') + 1));
    EXPECT_EQ(record["hit-centre"], std::to_string(HTCLIENT));
    EXPECT_EQ(record["hit-top-left"], std::to_string(HTTOPLEFT));
    EXPECT_EQ(record["hit-right"], std::to_string(HTRIGHT));
    EXPECT_EQ(record["hit-bottom"], std::to_string(HTBOTTOM));

    // Sizes at wine's 96 DPI, centred in the work area of the (only) monitor.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const std::string centred = Bounds(work.left + (work.right - work.left - 1440) / 2,
                                       work.top + (work.bottom - work.top - 900) / 2, 1440, 900);
    EXPECT_EQ(record["size-below-minimum"].substr(record["size-below-minimum"].rfind(',') + 1),
              "1100x700");
    EXPECT_EQ(record["centred"], centred);
    EXPECT_EQ(record["maximized"], "1,1");
    EXPECT_EQ(record["restored"], "0 " + centred);
    EXPECT_EQ(record["minimized"], "1");
    const std::string screen = "0,0," + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
                               std::to_string(GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(record["full-screen"], "1 " + screen);
    EXPECT_EQ(record["windowed"], "0 " + centred);

    EXPECT_EQ(record["window-dpi"], "96");
    EXPECT_EQ(record["metrics"], Metrics(96));
}

TEST(HostEndToEnd, OnA144DpiDesktopSizesAndMetricsFollowTheDpi) {
    // The prefix's desktop setting, read by each process that starts; put back afterwards.
    const wchar_t *key = L"Control Panel\\Desktop";
    DWORD before = 0;
    DWORD length = sizeof(before);
    const bool hadValue = RegGetValueW(HKEY_CURRENT_USER, key, L"LogPixels", RRF_RT_REG_DWORD,
                                       nullptr, &before, &length) == ERROR_SUCCESS;
    const DWORD dpi = 144;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"LogPixels", REG_DWORD, &dpi, sizeof(dpi)),
              ERROR_SUCCESS);
    const fs::path folder = CaseFolder("dpi144");
    const Started run = Start(Install(folder, L"recording_app.dll"), L"", folder);
    if (hadValue)
        RegSetKeyValueW(HKEY_CURRENT_USER, key, L"LogPixels", REG_DWORD, &before, sizeof(before));
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"LogPixels");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);

    auto record = ReadRecord(folder / "data");
    ASSERT_EQ(record["window-dpi"], "144");
    // The minimum of 1100 x 700 logical pixels (the screen is too small for 1440 x 900 at 1.5).
    const std::string size = record["size-below-minimum"];
    EXPECT_EQ(size.substr(size.rfind(',') + 1), "1650x1050");
    EXPECT_EQ(record["metrics"], Metrics(144));
}

TEST(HostEndToEnd, WithoutAStartableAppTheHostEndsWithCodeOneAndNoWindow) {
    struct Case {
        const char *name;
        const wchar_t *library; // as data\app.dll; none: no data folder
    };
    const Case cases[] = {
        {"no-data-folder", nullptr},
        {"no-entry-point", L"app_without_entry.dll"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = CaseFolder(c.name);
        const Started run = Start(Install(folder, c.library), L" first", folder);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_FALSE(MainWindowExists());
    }
}

TEST(HostEndToEnd, TheDataFolderOfTheWorkingDirectoryIsNeverLoaded) {
    const fs::path program = Install(CaseFolder("program"), nullptr);
    // A would-be app where the program is started from, not where it lies.
    const fs::path elsewhere = CaseFolder("elsewhere");
    fs::create_directories(elsewhere / "data");
    fs::copy_file(BuiltFile(L"recording_app.dll"), elsewhere / "data" / "app.dll");
    const Started run = Start(program, L"", elsewhere);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_FALSE(fs::exists(elsewhere / "data" / "record.txt"));
}

} // namespace
