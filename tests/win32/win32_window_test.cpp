// The window base on a real (wine) window system: DPI-scaled creation, the messages it handles,
// the class's lifetime across objects, the quit message and the title-bar theme.
#include "win32_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using kelmar::win32::Win32Window;

namespace {

// Opens real windows through Win32Window, sends them messages directly and compares what the
// system then reports. Where the real effect can't be observed well, a replacement steps in: a
// fixed DPI query, a hook that notes the requested rectangle, and a recorder for the title-bar
// attribute. The replacements are set through static functions and so outlast a single window,
// which is why the fixtures put null back after each test. The tests also share the window class,
// the thread's message queue and one registry value, so the order of set-up, opening and clean-up
// matters.
UINT Dpi144(HMONITOR) {
    return 144;
}

RECT WindowBounds(HWND window) {
    RECT bounds{};
    GetWindowRect(window, &bounds);
    return bounds;
}

// Looks the class up under the test executable's own module, so it sees a registration made for
// that instance.
bool ClassRegistered() {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    return GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::ClassName(), &info) != 0;
}

// Empties the thread's queue and tells whether WM_QUIT was in it. The messages are removed without
// being dispatched, so the call also serves as a reset. It reads on to the end instead of stopping
// at the first WM_QUIT.
bool QuitMessagePending() {
    MSG message;
    bool quit = false;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        quit = quit || message.message == WM_QUIT;
    return quit;
}

// Clears what would leak into the next test: the replaced DPI query and a quit message left behind
// by a destroyed window.
class WindowBase : public testing::Test {
protected:
    void TearDown() override {
        Win32Window::SetMonitorDpiQuery(nullptr);
        QuitMessagePending();
    }
};

// The rectangle the base asks CreateWindowExW for, before the system fits it to the screen
// (Xvfb's is smaller than a 144-DPI monitor).
RECT g_requested{};

// Called while CreateWindowExW is still at work, with the new window's handle in wparam. The class
// name filters out other windows the thread may create, and passing the call on unchanged lets the
// creation proceed.
LRESULT CALLBACK RecordCreation(int code, WPARAM wparam, LPARAM lparam) {
    wchar_t className[64] = L"";
    if (code == HCBT_CREATEWND)
        GetClassNameW(reinterpret_cast<HWND>(wparam), className, 64);
    if (code == HCBT_CREATEWND && wcscmp(className, Win32Window::ClassName()) == 0) {
        const CREATESTRUCTW *create = reinterpret_cast<CBT_CREATEWNDW *>(lparam)->lpcs;
        // Turns position and extent into edges: 15, 15 with 2160 x 1350 becomes 15, 15, 2175,
        // 1365.
        g_requested = RECT{create->x, create->y, create->x + create->cx, create->y + create->cy};
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST_F(WindowBase, CreationIsScaledByTheDpiOfTheNearestMonitor) {
    struct Case {
        Win32Window::MonitorDpiQuery dpi;
        RECT expected;
    };
    // Position and size both scale by dpi / 96. At 144 the factor is 1.5, so 10 becomes 15, 1440
    // becomes 2160 and 900 becomes 1350. A null query selects the built-in one.
    const Case cases[] = {
        {nullptr, {10, 10, 10 + 1440, 10 + 900}}, // wine's monitor reports 96 DPI
        {Dpi144, {15, 15, 15 + 2160, 15 + 1350}},
    };
    const HHOOK hook = SetWindowsHookExW(WH_CBT, RecordCreation, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    for (const auto &c : cases) {
        // Must come before OpenWindow, where the scaling takes place.
        Win32Window::SetMonitorDpiQuery(c.dpi);
        Win32Window window;
        ASSERT_TRUE(window.OpenWindow(L"Kelmar", {10, 10}, {1440, 900}));
        EXPECT_TRUE(EqualRect(&g_requested, &c.expected))
            << g_requested.left << "," << g_requested.top << " " << g_requested.right << ","
            << g_requested.bottom;
        EXPECT_FALSE(IsWindowVisible(window.GetHandle())) << "created hidden";
        if (!c.dpi) {
            const RECT bounds = WindowBounds(window.GetHandle());
            EXPECT_TRUE(EqualRect(&bounds, &c.expected)) << "fits the screen as it is";
        }
    }
    UnhookWindowsHookEx(hook);
}

TEST_F(WindowBase, DpiChangeAppliesTheSuggestedRectangle) {
    Win32Window window;
    ASSERT_TRUE(window.OpenWindow(L"Kelmar", {10, 10}, {800, 600}));
    // 800 x 600 grown by 144 / 96, at a new position, so that both the move and the resize show.
    // SendMessageW returns only after handling, so a local rectangle is enough.
    RECT suggested{100, 120, 100 + 1200, 120 + 900};
    EXPECT_EQ(SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                           reinterpret_cast<LPARAM>(&suggested)),
              0);
    const RECT bounds = WindowBounds(window.GetHandle());
    EXPECT_EQ(bounds.left, 100);
    EXPECT_EQ(bounds.top, 120);
    EXPECT_EQ(bounds.right, 1300);
    EXPECT_EQ(bounds.bottom, 1020);
}

TEST_F(WindowBase, ChildFillsTheClientAreaAndTakesTheFocusOnActivation) {
    Win32Window window;
    ASSERT_TRUE(window.OpenWindow(L"Kelmar", {10, 10}, {800, 600}));
    window.ShowNormal();
    // Starts far smaller than the client area, so a match further down can only come from the
    // window resizing it.
    const HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                       window.GetHandle(), nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // Never attached; it only serves to take the focus away later.
    const HWND other = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                       window.GetHandle(), nullptr, nullptr, nullptr);
    window.AttachChild(child);
    EXPECT_EQ(GetParent(child), window.GetHandle());
    EXPECT_EQ(GetFocus(), child);

    // Resized after attaching, to show that the child follows later size changes as well.
    SetWindowPos(window.GetHandle(), nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER);
    RECT client = window.ClientBounds();
    RECT childBounds{};
    GetWindowRect(child, &childBounds);
    // GetWindowRect gives screen coordinates, ClientBounds client ones. The RECT is converted as
    // its two corner points, hence the 2.
    MapWindowPoints(nullptr, window.GetHandle(), reinterpret_cast<POINT *>(&childBounds), 2);
    EXPECT_EQ(childBounds.left, client.left);
    EXPECT_EQ(childBounds.top, client.top);
    EXPECT_EQ(childBounds.right, client.right);
    EXPECT_EQ(childBounds.bottom, client.bottom);

    // Without this step the child would still have the focus from AttachChild, and the last check
    // would prove nothing.
    SetFocus(other);
    ASSERT_EQ(GetFocus(), other);
    SendMessageW(window.GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), child);
}

// The class belongs to the objects, not to their windows: it stays registered while at least one
// object that opened a window is alive, and goes with the last one.
TEST_F(WindowBase, ClassOutlivesTheFirstOfTwoObjectsAndTheClosedWindow) {
    auto first = std::make_unique<Win32Window>();
    auto second = std::make_unique<Win32Window>();
    ASSERT_TRUE(first->OpenWindow(L"one", {10, 10}, {300, 200}));
    ASSERT_TRUE(second->OpenWindow(L"two", {20, 20}, {300, 200}));
    EXPECT_TRUE(ClassRegistered());

    first.reset();
    EXPECT_TRUE(ClassRegistered()) << "the second object still uses the class";
    // Destroyed behind the object's back; the object has to notice and drop its handle.
    DestroyWindow(second->GetHandle());
    EXPECT_EQ(second->GetHandle(), nullptr);
    EXPECT_TRUE(ClassRegistered())
        << "a closed window does not end the class while its object lives";
    second.reset();
    EXPECT_FALSE(ClassRegistered());

    Win32Window again; // registered anew
    EXPECT_TRUE(again.OpenWindow(L"again", {10, 10}, {300, 200}));
}

TEST_F(WindowBase, ClosingPostsTheQuitMessageOnlyWhenAsked) {
    for (const bool quitWhenClosed : {true, false}) {
        Win32Window window;
        ASSERT_TRUE(window.OpenWindow(L"Kelmar", {10, 10}, {300, 200}));
        window.SetQuitWhenClosed(quitWhenClosed);
        // Throws away messages left from opening the window or from the previous round, so the
        // check below sees only what closing posts.
        QuitMessagePending();
        SendMessageW(window.GetHandle(), WM_CLOSE, 0, 0); // default processing destroys it
        EXPECT_EQ(window.GetHandle(), nullptr);
        EXPECT_EQ(QuitMessagePending(), quitWhenClosed) << "quit when closed " << quitWhenClosed;
    }
}

// The theme reads the prefix's own registry, fresh for each test run.
struct DwmCall {
    HWND window;
    DWORD attribute;
    BOOL value;
};
// Filled by RecordDwmAttribute in call order, and emptied before each test and each case, so that
// exact counts can be asserted.
std::vector<DwmCall> g_dwmCalls;

// Stands in for the system call. It copies the BOOL at once, because the pointer is only known to
// be good during the call.
HRESULT RecordDwmAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    EXPECT_EQ(size, sizeof(BOOL));
    g_dwmCalls.push_back({window, attribute, *static_cast<const BOOL *>(value)});
    return S_OK;
}

constexpr wchar_t kPersonalize[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Null removes the value, which is how the missing case is made. The result of the removal is
// ignored, since the value may not exist. A failed ASSERT leaves only this helper, not the calling
// test.
void SetLightTheme(const DWORD *value) {
    if (value) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD,
                                  value, sizeof(*value)),
                  ERROR_SUCCESS);
    } else {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
    }
}

// The recorder is in place before a test opens a window, because creation already sets the
// attribute.
class Theme : public testing::Test {
protected:
    void SetUp() override {
        g_dwmCalls.clear();
        Win32Window::SetDwmAttributeSetter(RecordDwmAttribute);
    }
    void TearDown() override {
        SetLightTheme(nullptr);
        Win32Window::SetDwmAttributeSetter(nullptr);
    }
};

// The registry value says "light", the attribute says "dark", so the two are inverse: 0 gives TRUE
// and 1 gives FALSE. Without a value the attribute is left alone.
TEST_F(Theme, TitleBarFollowsTheAppsModeFromCreationOn) {
    struct Case {
        const char *name;
        std::optional<DWORD> lightTheme;
        std::optional<BOOL> dark; // none: no call at all
    };
    const Case cases[] = {
        {"dark apps", 0u, TRUE},
        {"light apps", 1u, FALSE},
        {"missing value", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the window is opened, since the mode is read during creation.
        SetLightTheme(c.lightTheme ? &*c.lightTheme : nullptr);
        g_dwmCalls.clear();
        Win32Window window;
        ASSERT_TRUE(window.OpenWindow(L"Kelmar", {10, 10}, {300, 200}));
        if (!c.dark) {
            EXPECT_TRUE(g_dwmCalls.empty());
            continue;
        }
        ASSERT_EQ(g_dwmCalls.size(), 1u);
        EXPECT_EQ(g_dwmCalls[0].window, window.GetHandle());
        EXPECT_EQ(g_dwmCalls[0].attribute, 20u);
        EXPECT_EQ(g_dwmCalls[0].value, *c.dark);
    }
}

TEST_F(Theme, ColourisationChangeAppliesTheNewMode) {
    const DWORD dark = 0;
    const DWORD light = 1;
    SetLightTheme(&dark);
    Win32Window window;
    ASSERT_TRUE(window.OpenWindow(L"Kelmar", {10, 10}, {300, 200}));
    // The new value must be stored before the message is sent, as the message carries no mode and
    // makes the window read the registry again.
    SetLightTheme(&light);
    SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    // One call from creation with the dark mode, one from the message with the light mode.
    ASSERT_EQ(g_dwmCalls.size(), 2u);
    EXPECT_EQ(g_dwmCalls[0].value, TRUE);
    EXPECT_EQ(g_dwmCalls[1].value, FALSE);
}

} // namespace
