// Finding, loading and releasing converters, and the calls through which callers convert.
#include "locale/zm_crt_file.h"
#include "locale/zm_cv_internal.h"
#include "locale/zm_data_file.h"
#include "locale/zm_memory.h"
#include "locale/zm_registry.h"
#include "locale/zm_spec.h"
#include "locale/zm_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace
{

// Callers are handed this much, whatever the object's size on the host.
constexpr size_t CV_ALLOCATION = 100;
constexpr size_t MAX_NAMES_LENGTH = 1018; // both code-set names of a file name
constexpr size_t MAX_CODESET_PART = 1023; // of a locale name

constexpr zm_cv static_converter(int32_t error)
{
    zm_cv cv{};
    cv.error = error;
    return cv;
}

bool is_static(const zm_cv *cv)
{
    return cv == &zm_cv_no_memory || cv == &zm_cv_cannot_open || cv == &zm_cv_unknown_codeset;
}

int refuse(zm_cv **result, zm_cv &static_cv)
{
    *result = &static_cv;
    return -1;
}

// A zeroed converter in the result, or the static no-memory one.
zm_cv *allocate(zm_cv **result)
{
    void *block = zm_malloc(std::max(CV_ALLOCATION, sizeof(zm_cv)));
    *result = block ? new (block) zm_cv{} : &zm_cv_no_memory;
    return block ? *result : nullptr;
}

int load(zm_cv *cv, const char *file_name)
{
    if (!file_name)
        return zm_fail(cv, ZM_EOPEN);
    const zm_stream stream =
        zm_open_data_file(cv, file_name, ZM_CONVERTER_SUBDIRECTORY, ZM_CONVERTER_VERSION);
    return stream ? zm_cv_read(cv, stream) : -1;
}

// What follows the first "." up to a blank, "@" or the end; nothing when it does not fit.
bool codeset_part(const char *locale_name, zm_text<MAX_CODESET_PART> &part)
{
    std::string_view name = zm_view(locale_name);
    const size_t dot = name.find('.');
    if (dot == name.npos)
        return true;
    name.remove_prefix(dot + 1);
    part.add(name.substr(0, name.find_first_of(" @")));
    return !part.overflowed();
}

} // namespace

constinit zm_cv zm_cv_no_memory = static_converter(ZM_ENOMEM);
constinit zm_cv zm_cv_cannot_open = static_converter(ZM_EOPEN);
constinit zm_cv zm_cv_unknown_codeset = static_converter(ZM_EINVAL);

int ZM_API zm_iconv_open1(zm_cv **result, const char *file_name)
{
    if (!result)
        return -1;
    zm_cv *cv = allocate(result);
    return cv ? load(cv, file_name) : -1;
}

int ZM_API zm_iconv_open(zm_cv **result, const char *target, const char *source)
{
    if (!result)
        return -1;
    const std::string_view target_name = zm_view(target), source_name = zm_view(source);
    if (!target || !source || target_name == source_name ||
        target_name.size() + source_name.size() > MAX_NAMES_LENGTH)
        return refuse(result, zm_cv_cannot_open);
    zm_text<MAX_NAMES_LENGTH + 5> file_name;
    file_name.add(source_name).add('_').add(target_name).add(".cvo");
    return zm_iconv_open1(result, file_name.c_str());
}

int ZM_API zm_cv_open(zm_cv **result, const char *target_locale, const char *source_locale)
{
    if (!result)
        return -1;
    zm_text<MAX_CODESET_PART> target, source;
    if (!codeset_part(target_locale, target) || !codeset_part(source_locale, source) ||
        target.view().empty() || source.view().empty())
        return refuse(result, zm_cv_cannot_open);
    if (target.view() == source.view()) {
        *result = nullptr;
        return 0;
    }
    return zm_iconv_open(result, target.c_str(), source.c_str()) == 0 ? 1 : -1;
}

int ZM_API zm_cv_load(zm_cv **result, const char *target_spec, const char *source_spec,
                      const char *registry_path, const char *directory)
{
    if (!result)
        return -1;
    int32_t scratch = 0;
    const uint16_t target = zm_lc_spec2cs_num(&scratch, target_spec, registry_path);
    const uint16_t source = zm_lc_spec2cs_num(&scratch, source_spec, registry_path);
    if (target == ZM_NO_CODESET || source == ZM_NO_CODESET)
        return refuse(result, zm_cv_unknown_codeset);
    if (target == source) {
        *result = nullptr;
        return 0;
    }
    zm_cv *cv = allocate(result);
    if (!cv)
        return -1;
    // A path that could not be tried is a file that cannot be opened.
    if (zm_view(directory).size() + 1 + (ZM_CONVERSION_FILE_NAME_SIZE - 1) > ZM_MAX_PATH_LENGTH)
        return zm_fail(cv, ZM_EOPEN);
    char file_name[ZM_MAX_PATH_LENGTH + 1];
    zm_cs_nums2cv_fname(&scratch, source, target, file_name, directory);
    return load(cv, file_name) == 0 ? 1 : -1;
}

int ZM_API zm_cv_unload(zm_cv *cv)
{
    if (!cv)
        return -1;
    if (is_static(cv))
        return 0;
    zm_table_free(cv->tables[0]);
    zm_table_free(cv->tables[1]);
    zm_free(cv);
    return 0;
}

int ZM_API zm_cv_mconv(zm_cv *cv, zm_cv_state *state, const char **input, int *count, char **output,
                       int *room, int *substituted)
{
    // A converter that did not load keeps the error that says why; a static one is never written.
    if (!cv || !cv->method)
        return -1;
    if (!input || !*input || !room)
        return zm_fail(cv, ZM_ENULL);
    if (cv->input_stateful || cv->output_stateful)
        return zm_cv_convert_stateful(cv, state, input, count, output, room, substituted);
    return cv->method(cv, input, count, output, room, substituted);
}

int ZM_API zm_miconv(zm_cv *cv, const char **input, int *count, char **output, int *room,
                     int *substituted)
{
    return zm_cv_mconv(cv, nullptr, input, count, output, room, substituted);
}

int ZM_API zm_mconvlen(zm_cv *cv, zm_cv_state *state, const char **input, int *count, int *room,
                       int *substituted)
{
    return zm_cv_mconv(cv, state, input, count, nullptr, room, substituted);
}

double ZM_API zm_iconv_expansion(zm_cv *cv)
{
    return cv ? cv->expansion : 0.0;
}

int ZM_API zm_cv_outbuflen(zm_cv *cv, int n)
{
    if (!cv)
        return 0;
    const double length = static_cast<double>(n) * std::ceil(static_cast<double>(cv->expansion));
    return static_cast<int>(
        std::clamp(length, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}
