// The resources and header of the built kelmar.exe, read back from the file.
#include "app_loader/app_loader.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks the built kelmar.exe as a file, without running it. The Resources fixture maps it as data
// and copies the manifest and the icon out of it, the version test goes through the system's
// version functions, and the last test reads the raw bytes and follows the headers by hand. Each
// test takes the path from executableFolder(), and each size or pointer is asserted before the
// bytes behind it are read through a cast.
std::wstring Executable() {
    return (kelmar::runner::executableFolder() / L"kelmar.exe").wstring();
}

// Holds the mapped executable for one test. Resource() relies on m_module being set, which the
// assertion in SetUp ensures: a fatal failure there keeps the test body from running.
class Resources : public testing::Test {
protected:
    void SetUp() override {
        // Mapped as data, the file runs no code and has no imports resolved, so its resources can
        // be read without its dependencies.
        m_module = LoadLibraryExW(Executable().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(m_module, nullptr) << GetLastError();
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when the handle is still null.
        if (m_module)
            FreeLibrary(m_module);
    }

    // Returns a copy, so the bytes do not depend on the mapping, and takes the length from the
    // resource, since binary data may hold zero bytes. A missing resource gives an empty string.
    // FindResourceW wants the name before the type, the reverse of the order here.
    std::string Resource(LPCWSTR type, LPCWSTR name) const {
        HRSRC info = FindResourceW(m_module, name, type);
        if (!info)
            return {};
        HGLOBAL data = LoadResource(m_module, info);
        return std::string(static_cast<const char *>(LockResource(data)),
                           SizeofResource(m_module, info));
    }

    HMODULE m_module = nullptr;
};

TEST_F(Resources, ManifestAsksForPerMonitorV2AsInvokerOnWindows10) {
    const std::string manifest = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find(">PerMonitorV2</dpiAwareness>"), std::string::npos);
    EXPECT_NE(manifest.find("requestedExecutionLevel level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
}

#pragma pack(push, 2)
// Packed to 2 bytes to match the stored layout: the fields take 14 bytes, where default alignment
// would pad the structure to 16 and break the size check below.
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    // Names the RT_ICON resource with the pixels; the group itself holds only descriptions.
    WORD id;
};
#pragma pack(pop)

TEST_F(Resources, IconGroup101HoldsOne48By48ImageWith32BitColour) {
    const std::string group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
    // The group starts with three WORDs, 6 bytes, so one entry makes exactly 6 + 14 = 20.
    ASSERT_EQ(group.size(), 6 + sizeof(IconGroupEntry));
    const auto *header = reinterpret_cast<const WORD *>(group.data());
    EXPECT_EQ(header[1], 1); // icon
    EXPECT_EQ(header[2], 1); // one image
    const auto *entry = reinterpret_cast<const IconGroupEntry *>(group.data() + 6);
    EXPECT_EQ(entry->width, 48);
    EXPECT_EQ(entry->height, 48);
    EXPECT_EQ(entry->bitCount, 32);

    const std::string image = Resource(RT_ICON, MAKEINTRESOURCEW(entry->id));
    ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
    const auto *bitmap = reinterpret_cast<const BITMAPINFOHEADER *>(image.data());
    EXPECT_EQ(bitmap->biWidth, 48);
    EXPECT_EQ(bitmap->biHeight, 96); // colour and mask
    EXPECT_EQ(bitmap->biBitCount, 32);
}

TEST(ExecutableFile, VersionBlockNamesKelmar) {
    const std::wstring path = Executable();
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    struct Translation {
        WORD language;
        WORD codePage;
    } *translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void **>(&translation), &length));
    ASSERT_GE(length, sizeof(Translation));
    wchar_t prefix[64];
    // The first language and code page pair picks the string table: 0x0409 and 0x04b0 would give
    // \StringFileInfo\040904b0\.
    swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language,
             translation->codePage);
    // Results of VerQueryValueW point into `block`, so the text is copied. An absent name yields a
    // marker that shows up in the failed comparison.
    auto value = [&](const wchar_t *name) {
        wchar_t *text = nullptr;
        UINT chars = 0;
        if (!VerQueryValueW(block.data(), (std::wstring(prefix) + name).c_str(),
                            reinterpret_cast<void **>(&text), &chars))
            return std::wstring(L"<missing>");
        return std::wstring(text);
    };
    EXPECT_EQ(value(L"FileVersion"), L"1.0.0+1");
    EXPECT_EQ(value(L"ProductVersion"), L"1.0.0+1");
    EXPECT_EQ(value(L"FileDescription"), L"kelmar");
    EXPECT_EQ(value(L"InternalName"), L"kelmar");
    EXPECT_EQ(value(L"ProductName"), L"kelmar");
    EXPECT_EQ(value(L"OriginalFilename"), L"kelmar.exe");
    EXPECT_EQ(value(L"CompanyName"), L"app.kelmar");

    VS_FIXEDFILEINFO *fixed = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    // MAKELONG takes the low word first: the two values together are 1.0 and 0.1, the numeric form
    // of 1.0.0+1.
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD(MAKELONG(0, 1)));
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD(MAKELONG(1, 0)));
}

TEST(ExecutableFile, IsAGuiSubsystemProgram) {
    std::ifstream in(kelmar::runner::executableFolder() / L"kelmar.exe", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), sizeof(IMAGE_DOS_HEADER));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(bytes.data());
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    // The DOS header gives the offset of the NT headers, which must lie wholly inside the bytes
    // read.
    ASSERT_GE(bytes.size(), size_t(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64));
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(bytes.data() + dos->e_lfanew);
    ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

} // namespace
