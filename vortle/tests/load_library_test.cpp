// Other programs load vortle.exe with LoadLibrary to call the locale library's exports. The image
// then lands at another base than its own, so its relocations must be applied for the calls to
// work: its hook table and every other absolute address move with it.
//
// Windows' loader relocates any image that it moves, and binds its imports. Wine's does both only
// for DLLs and for the program itself, so where it has left them undone this test does them as
// Windows would: what is tested is that the relocation table is there and complete.
#include "locale/locale.h"
#include "testsupport/cvo_data.h"
#include "testsupport/files.h"
#include "testsupport/locale_fixture.h"
#include "testsupport/process.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace
{

using namespace std::string_literals;

IMAGE_NT_HEADERS *headers_of(HMODULE module)
{
    auto *base = reinterpret_cast<uint8_t *>(module);
    const auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    return reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
}

// What Windows' loader does to an image that it maps away from its base.
void apply_relocations(HMODULE module)
{
    IMAGE_NT_HEADERS *nt = headers_of(module);
    auto *base = reinterpret_cast<uint8_t *>(module);
    const uintptr_t delta = reinterpret_cast<uintptr_t>(base) - nt->OptionalHeader.ImageBase;
    if (delta == 0)
        return;
    DWORD old;
    ASSERT_TRUE(VirtualProtect(base, nt->OptionalHeader.SizeOfImage, PAGE_EXECUTE_READWRITE, &old));
    const IMAGE_DATA_DIRECTORY &table =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    for (DWORD at = 0; at < table.Size;) {
        const auto *block =
            reinterpret_cast<IMAGE_BASE_RELOCATION *>(base + table.VirtualAddress + at);
        ASSERT_GE(block->SizeOfBlock, sizeof *block);
        const auto *entries = reinterpret_cast<const WORD *>(block + 1);
        const size_t count = (block->SizeOfBlock - sizeof *block) / sizeof(WORD);
        for (size_t i = 0; i < count; i++) {
            const int type = entries[i] >> 12;
            ASSERT_TRUE(type == IMAGE_REL_BASED_HIGHLOW || type == IMAGE_REL_BASED_ABSOLUTE);
            if (type == IMAGE_REL_BASED_HIGHLOW)
                *reinterpret_cast<uintptr_t *>(base + block->VirtualAddress +
                                               (entries[i] & 0xFFF)) += delta;
        }
        at += block->SizeOfBlock;
    }
    nt->OptionalHeader.ImageBase = reinterpret_cast<uintptr_t>(base);
}

void bind_imports(HMODULE module)
{
    IMAGE_NT_HEADERS *nt = headers_of(module);
    auto *base = reinterpret_cast<uint8_t *>(module);
    const IMAGE_DATA_DIRECTORY &table =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + table.VirtualAddress);
         library->Name; library++) {
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->FirstThunk);
        if (names->u1.AddressOfData != slots->u1.Function)
            continue; // bound already
        const HMODULE provider = LoadLibraryA(reinterpret_cast<char *>(base + library->Name));
        ASSERT_NE(provider, nullptr) << reinterpret_cast<char *>(base + library->Name);
        for (; names->u1.AddressOfData; names++, slots++) {
            const char *name = IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)
                                   ? MAKEINTRESOURCEA(IMAGE_ORDINAL(names->u1.Ordinal))
                                   : reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(
                                         base + names->u1.AddressOfData)->Name;
            slots->u1.Function = reinterpret_cast<uintptr_t>(GetProcAddress(provider, name));
            ASSERT_NE(slots->u1.Function, 0u);
        }
    }
}

class LoadedVortle : public testing::Test
{
protected:
    void SetUp() override
    {
        module_ = LoadLibraryA(test::built_file("vortle.exe").c_str());
        ASSERT_NE(module_, nullptr) << GetLastError();
        const IMAGE_NT_HEADERS *nt = headers_of(module_);
        const IMAGE_OPTIONAL_HEADER &optional = nt->OptionalHeader;
        // Run as a program it stays at its fixed base, so it does not ask to be moved.
        EXPECT_EQ(optional.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, 0);
        EXPECT_EQ(nt->FileHeader.Characteristics & IMAGE_FILE_RELOCS_STRIPPED, 0);
        EXPECT_GT(optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size, 0u);
        if (optional.ImageBase == 0x400000) {
            apply_relocations(module_);
            bind_imports(module_);
        }
    }
    void TearDown() override { FreeLibrary(module_); }

    template <typename Function> Function *bind(const char *name)
    {
        auto *address = reinterpret_cast<Function *>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
        EXPECT_NE(address, nullptr) << name;
        return address;
    }

    HMODULE module_ = nullptr;
};

TEST_F(LoadedVortle, ItsExportsWorkAtAnotherBase)
{
    // This program holds the default base itself, so the loader had to move vortle.exe.
    EXPECT_NE(reinterpret_cast<uintptr_t>(module_), 0x400000u);

    auto *version = bind<decltype(zm_version)>("_zm_version@0");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), "zmtlib-3.07.TC2");
    auto *wcslen = bind<decltype(zm_wcslen)>("_zm_wcslen@4");
    ASSERT_NE(wcslen, nullptr);
    const zm_wchar wide[] = {'a', 0xB0A1, 0x8FA1A1, 0};
    EXPECT_EQ(wcslen(wide), 3);

    // The locale object is this program's: the two share its layout, and msvcrt's heap.
    const test::TestLocale latin1(test::latin1_locale(), {.fast_tables = false});
    auto *upper = bind<decltype(zm_tombsupper)>("_zm_tombsupper@12");
    auto *towupper = bind<decltype(_zm_im_towupper)>("__zm_im_towupper@8");
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(towupper, nullptr);
    char out[16] = {};
    EXPECT_EQ(upper(latin1, out, "abc\xE9"), 4);
    EXPECT_STREQ(out, "ABC\xC9");
    EXPECT_EQ(towupper(latin1, 0xFF), 0xFFu);
    EXPECT_EQ(towupper(latin1, 0xE0), 0xC0u);
    // Through the hook table inside vortle.exe: the error word is found by its errno hook.
    EXPECT_EQ(towupper(latin1, 0x141), 0x141u);
    EXPECT_EQ(latin1->error, ZM_EILSEQ);
}

TEST_F(LoadedVortle, ItsConvertersLoadAndConvert)
{
    const test::TempDir dir;
    const std::string file = dir / "euc_sjis.cvo";
    test::write_file(file, test::cvo_text(test::cvo_fixtures()[2].forward));
    auto *open = bind<decltype(zm_iconv_open1)>("_zm_iconv_open1@8");
    auto *convert = bind<decltype(zm_miconv)>("_zm_miconv@24");
    auto *unload = bind<decltype(zm_cv_unload)>("_zm_cv_unload@4");
    ASSERT_TRUE(open && convert && unload);

    zm_cv *cv = nullptr;
    ASSERT_EQ(open(&cv, file.c_str()), 0) << cv->error;
    const char *in = "x\xB0\xA1\xA1\xA1";
    int count = 5, room = 8, substituted = -1;
    char out[8], *end = out;
    EXPECT_EQ(convert(cv, &in, &count, &end, &room, &substituted), -1);
    EXPECT_EQ(std::string(out, end), "x\x88\x9F");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(cv->error, ZM_EILSEQ);
    EXPECT_EQ(unload(cv), 0);

    zm_cv *missing = nullptr;
    EXPECT_EQ(open(&missing, (dir / "none.cvo").c_str()), -1);
    EXPECT_EQ(missing->error, ZM_EOPEN);
    EXPECT_EQ(unload(missing), 0);
}

TEST_F(LoadedVortle, ItsStringFunctionsTakeWholeCharacters)
{
    const test::TestLocale euc(test::euc_locale());
    auto *append = bind<decltype(_dlv_zm_mbsncat)>("__dlv_zm_mbsncat@24");
    auto *complement = bind<decltype(_dlv_zm_mbscspn)>("__dlv_zm_mbscspn@20");
    auto *find = bind<decltype(zm_wcswcs)>("_zm_wcswcs@12");
    ASSERT_TRUE(append && complement && find);

    char out[16] = "a";
    EXPECT_EQ(append(euc, out, 1, "\xB0\xA1\x8F\xA1\xA1", 5, 1), 3);
    EXPECT_EQ(std::string(out, 4), "a\xB0\xA1\0"s);
    EXPECT_EQ(append(euc, out, 3, "\x8F\xA1", 2, 1), -1);
    EXPECT_EQ(euc->error, ZM_EINVAL);
    // Its set array comes from and goes back to vortle.exe's own heap hooks.
    EXPECT_EQ(complement(euc, "ab\xB0\xA1", 4, "\xB0\xA1", 2), 2);
    const zm_wchar text[] = {'a', 0xB0A1, 'b', 0}, sub[] = {0xB0A1, 'b', 0};
    EXPECT_EQ(find(euc, text, sub), text + 1);
}

} // namespace
