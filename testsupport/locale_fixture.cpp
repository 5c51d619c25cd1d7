// Reads a description's locale object file with the library's own reader, from memory through the
// stream hooks, and derives what the loader derives.
#include "testsupport/locale_fixture.h"

#include "locale/locale.h"
#include "locale/zm_lco.h"
#include "locale/zm_locale_internal.h"
#include "locale/zm_text.h"

#include <gtest/gtest.h>

#include <map>

namespace test
{

namespace
{

struct TextStream {
    const std::string &text;
    size_t position = 0;
};

int ZM_API text_getc(zm_stream stream)
{
    auto &self = *static_cast<TextStream *>(stream);
    return self.position < self.text.size() ? static_cast<uint8_t>(self.text[self.position++])
                                            : -1;
}

int ZM_API text_ungetc(int character, zm_stream stream)
{
    auto &self = *static_cast<TextStream *>(stream);
    if (character != -1)
        self.position--;
    return character;
}

// Generating the tables of a multibyte code set takes a while, so the files of the standard test
// locales are made once.
const std::string &file_text(const LocaleDescription &description, TableForm form)
{
    static std::map<std::pair<const LocaleDescription *, TableForm>, std::string> made;
    static std::string other;
    const bool standard = &description == &latin1_locale() || &description == &euc_locale() ||
                          &description == &fixed2_locale() || &description == &thai_locale() ||
                          &description == &minimal_locale();
    std::string &text = standard ? made[{&description, form}] : other;
    if (!standard || text.empty())
        text = lco_text(description, form);
    return text;
}

int read_file(zm_locale *locale, const std::string &text)
{
    for (const int slot : {ZM_HOOK_FGETC, ZM_HOOK_GETC})
        zm_setextfunc(nullptr, slot, reinterpret_cast<zm_hook_function>(text_getc));
    zm_setextfunc(nullptr, ZM_HOOK_UNGETC, reinterpret_cast<zm_hook_function>(text_ungetc));
    TextStream stream{text};
    const int result = zm_read_lco(&stream, locale);
    for (const int slot : {ZM_HOOK_FGETC, ZM_HOOK_GETC, ZM_HOOK_UNGETC})
        zm_setextfunc(nullptr, slot, nullptr);
    return result;
}

} // namespace

TestLocale::TestLocale(const LocaleDescription &description, LocaleOptions options)
    : description_(description)
{
    EXPECT_EQ(zm_create_null_locale_4(&locale_), 0);
    EXPECT_EQ(read_file(locale_, file_text(description, options.form)), 0)
        << "error " << locale_->error << " in " << description.file_name;
    for (const int category : ZM_CATEGORIES)
        zm_store_name(locale_->locale_names[category], description.file_name);
    EXPECT_EQ(zm_derive_locale(locale_), 0);
    zm_widen_category_names(locale_);
    if (!options.fast_tables)
        zm_free_fast_tables(*locale_);
}

TestLocale::~TestLocale()
{
    zm_lc_unload(locale_);
}

} // namespace test
