// The current user's Path through the exports of varnock.dll, in Wine's own registry. The value the
// machine had is put back after each test.
#include "client/setup/dll/varnock/tests/system_helpers.h"
#include "testsupport/registry.h"

namespace
{

using testing::ElementsAre;

struct PathValue {
    DWORD type;
    std::string text;
    bool operator==(const PathValue &) const = default;
};

void PrintTo(const PathValue &value, std::ostream *out)
{
    *out << "type " << value.type << " \"" << value.text << "\"";
}

const test::RegistryKey environment(HKEY_CURRENT_USER, "Environment");

std::optional<PathValue> path_value()
{
    for (const DWORD type : {REG_SZ, REG_EXPAND_SZ, REG_DWORD})
        if (const auto bytes = environment.raw("Path", type))
            return PathValue{type, bytes->c_str()};
    return std::nullopt;
}

void set_path(const std::optional<PathValue> &value)
{
    if (value)
        environment.set_raw("Path", value->type, {value->text.c_str(), value->text.size() + 1});
    else if (path_value())
        environment.remove_value("Path");
}

// A value of 4,000 characters, longer than any buffer of the library.
const std::string long_path = [] {
    std::string path;
    for (int i = 0; path.size() < 4000; i++)
        path += "C:\\Program Files\\Tool " + std::to_string(i) + "\\bin;";
    path.resize(4000);
    path.back() = 'x';
    return path;
}();

class UserPath : public SystemHelpers
{
protected:
    ~UserPath() override { set_path(saved_); }

    const std::optional<PathValue> saved_ = path_value();
};

constexpr DWORD plain = REG_SZ, expandable = REG_EXPAND_SZ;

TEST_F(UserPath, AddsADirectoryInFrontUnlessAnEntryEqualsIt)
{
    const struct {
        std::optional<PathValue> before;
        const char *directory;
        PathValue after;
    } cases[] = {
        {std::nullopt, "C:\\new", {plain, "C:\\new"}},
        {PathValue{plain, ""}, "C:\\new", {plain, "C:\\new"}},
        {PathValue{plain, "C:\\a;C:\\b"}, "C:\\new", {plain, "C:\\new;C:\\a;C:\\b"}},
        {PathValue{expandable, "%SystemRoot%\\bin;C:\\a"},
         "C:\\new",
         {expandable, "C:\\new;%SystemRoot%\\bin;C:\\a"}},
        {PathValue{plain, "C:\\a;c:\\tools\\bin"},
         "C:\\TOOLS\\BIN",
         {plain, "C:\\a;c:\\tools\\bin"}},
        {PathValue{plain, "C:\\tools\\bin"}, "tools\\bin", {plain, "tools\\bin;C:\\tools\\bin"}},
        {PathValue{plain, "C:\\a;;C:\\b;"}, "C:\\b", {plain, "C:\\a;;C:\\b;"}},
        {PathValue{expandable, long_path}, "C:\\new", {expandable, "C:\\new;" + long_path}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.directory);
        set_path(c.before);
        EXPECT_EQ(DLLAddDirToRegPath(c.directory), path_done);
        EXPECT_EQ(path_value(), c.after);
    }
}

TEST_F(UserPath, RemovesEveryEqualEntryAndTheEmptyOnes)
{
    const struct {
        PathValue before;
        const char *directory;
        PathValue after;
    } cases[] = {
        {{plain, "C:\\a;;C:\\B;c:\\b;"}, "c:\\b", {plain, "C:\\a"}},
        {{expandable, "%X%\\bin;C:\\b;%Y%"}, "C:\\b", {expandable, "%X%\\bin;%Y%"}},
        {{plain, "C:\\b"}, "C:\\b", {plain, ""}},
        {{plain, "C:\\tools\\bin;;x"}, "tools\\bin", {plain, "C:\\tools\\bin;;x"}},
        {{expandable, "C:\\b;" + long_path + ";C:\\b"}, "C:\\b", {expandable, long_path}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.directory);
        set_path(c.before);
        EXPECT_EQ(DLLDeleteDirFromRegPath(c.directory), path_done);
        EXPECT_EQ(path_value(), c.after);
    }
}

TEST_F(UserPath, LeavesAMissingOrForeignValueAlone)
{
    set_path(std::nullopt);
    EXPECT_EQ(DLLDeleteDirFromRegPath("C:\\b"), path_done);
    EXPECT_EQ(path_value(), std::nullopt);

    const PathValue number{REG_DWORD, "\x07"};
    set_path(number);
    EXPECT_EQ(DLLDeleteDirFromRegPath("C:\\b"), path_done);
    EXPECT_EQ(DLLAddDirToRegPath("C:\\b"), path_failed);
    EXPECT_THAT(take_boxes(), ElementsAre("SETUP_STR_DLL_TITLE: SETUP_STR_CANNOT_ADD_TO_PATH"));
    EXPECT_EQ(path_value(), number);
}

TEST_F(UserPath, ReportsWhatTheRegistryRefuses)
{
    set_path(PathValue{plain, "C:\\a;C:\\b"});
    {
        const test::ImportHook<RegSetValueExA> refuse_writes(
            library_name, "RegSetValueExA", [](HKEY, LPCSTR, DWORD, DWORD, const BYTE *, DWORD) {
                return LONG{ERROR_ACCESS_DENIED};
            });
        EXPECT_EQ(DLLAddDirToRegPath("C:\\new"), path_failed);
        EXPECT_EQ(DLLDeleteDirFromRegPath("C:\\a"), path_failed);
        EXPECT_THAT(take_boxes(), ElementsAre("SETUP_STR_DLL_TITLE: SETUP_STR_CANNOT_ADD_TO_PATH",
                                              "SETUP_STR_DLL_TITLE: SETUP_STR_CANNOT_ADD_TO_PATH"));
    }
    {
        const test::ImportHook<RegCreateKeyExA> refuse_keys(
            library_name, "RegCreateKeyExA",
            [](HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, const SECURITY_ATTRIBUTES *, HKEY *,
               DWORD *) { return LONG{ERROR_ACCESS_DENIED}; });
        EXPECT_EQ(DLLAddDirToRegPath("C:\\new"), path_failed);
        EXPECT_THAT(take_boxes(), ElementsAre("SETUP_STR_DLL_TITLE: SETUP_STR_NOMEM"));
    }
    {
        // Memory runs out only for a copy of the whole value.
        set_path(PathValue{plain, long_path});
        void *(*no_large_blocks)(size_t) = [](size_t size) {
            return size > 1000 ? nullptr : std::malloc(size);
        };
        const ScopedImport limited_malloc(library_name, "malloc",
                                          reinterpret_cast<void *>(no_large_blocks));
        EXPECT_EQ(DLLAddDirToRegPath("C:\\new"), path_failed);
        EXPECT_THAT(take_boxes(), ElementsAre("SETUP_STR_DLL_TITLE: SETUP_STR_NOMEM"));
    }
    EXPECT_EQ(path_value(), (PathValue{plain, long_path}));
}

} // namespace
