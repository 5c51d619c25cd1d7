// The record matcher. A run keeps its three tables in one block; every item points into a working
// copy of the text that it came from (the defaults, the query, the current record), which is cut
// in place at its commas and equals signs.
#include "client/setup/dll/varnock/record_query.h"

#include "client/setup/dll/varnock/setup_error.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

namespace
{

bool collecting;
char unknown_fields[qgrep_unknown_size];

struct Run {
    QgrepSources sources;
    const char *template_text;
    std::string defaults_text; // cut into the defaults
    std::string query_text;    // cut into the terms
    QgrepItem defaults[qgrep_max_defaults];
    size_t default_count;
    QgrepItem terms[qgrep_max_terms];
    size_t term_count;
    QgrepItem fields[qgrep_max_fields]; // of the current record
    size_t field_count;
    char line[qgrep_record_size];        // as the source delivered it
    char record[qgrep_record_size];      // the current record, continuation lines joined
    char record_copy[qgrep_record_size]; // cut into the fields
    int record_number;                   // from 1, skipped records included
};

bool is_white(char c)
{
    return std::strchr(" \t\n\r\v\f", c) && c != '\0';
}

char *skip_white(char *text)
{
    while (is_white(*text))
        text++;
    return text;
}

void trim_end(char *text)
{
    for (size_t length = std::strlen(text); length > 0 && is_white(text[length - 1]);)
        text[--length] = '\0';
}

// Cuts the text in place at its commas; each word without its surrounding white space.
void for_each_word(char *text, auto word)
{
    for (char *at = text; at;) {
        char *comma = std::strchr(at, ',');
        if (comma)
            *comma = '\0';
        char *start = skip_white(at);
        trim_end(start);
        word(start);
        at = comma ? comma + 1 : nullptr;
    }
}

// "name=value" cut in place; a word without "=" has an empty value.
QgrepItem split_item(char *word)
{
    char *equals = std::strchr(word, '=');
    if (!equals)
        return {word, "", 0};
    *equals = '\0';
    return {word, equals + 1, 0};
}

bool has_alternatives(const char *value)
{
    return std::strchr(value, '|') != nullptr;
}

void qgrep_add_default(Run &run, char *word)
{
    if (*word != '\0' && run.default_count < qgrep_max_defaults)
        run.defaults[run.default_count++] = split_item(word);
}

void qgrep_add_term(Run &run, char *word, bool negated)
{
    char *equals = std::strchr(word, '=');
    if (!equals)
        return support_error_box("Bad qgrep spec %s\n", word);
    if (std::strchr(equals + 1, '!'))
        return support_error_box("Bad qgrep value spec %s\nCannot use (!).", word);
    *equals = '\0';
    if (run.term_count < qgrep_max_terms)
        run.terms[run.term_count++] = {word, equals + 1, negated ? qgrep_negated : 0};
}

void qgrep_mark_or(Run &run)
{
    if (run.term_count > 0)
        run.terms[run.term_count - 1].flags |= qgrep_ends_group;
}

void parse_query(Run &run)
{
    bool negate_next = false;
    for_each_word(run.query_text.data(), [&](char *word) {
        if (*word == '\0' || std::strcmp(word, "and") == 0)
            return;
        if (std::strcmp(word, "or") == 0)
            return qgrep_mark_or(run);
        if (std::strcmp(word, "not") == 0) {
            negate_next = true;
            return;
        }
        qgrep_add_term(run, word, std::exchange(negate_next, false));
    });
}

// The next record, continuation lines joined; false when the source has no line left.
bool qgrep_read_record(Run &run)
{
    size_t length = 0;
    bool started = false;
    run.record[0] = '\0';
    for (bool continued = true; continued;) {
        if (!run.sources.lines(run.line, sizeof run.line, run.sources.context))
            break;
        started = true;
        trim_end(run.line);
        size_t line_length = std::strlen(run.line);
        continued = line_length > 0 && run.line[line_length - 1] == '\\';
        if (continued)
            run.line[--line_length] = '\0';
        // What does not fit is dropped, but its continuation lines are still read, so that no
        // part of this record is taken for a record of its own.
        const size_t fits = std::min(line_length, sizeof run.record - 1 - length);
        std::memcpy(run.record + length, run.line, fits);
        run.record[length += fits] = '\0';
    }
    run.record[std::strcspn(run.record, "\r\n")] = '\0';
    run.record_number += started;
    return started;
}

void qgrep_parse_record(Run &run)
{
    std::strcpy(run.record_copy, run.record);
    run.field_count = 0;
    for_each_word(run.record_copy, [&](char *word) {
        if (*word == '\0' || run.field_count == qgrep_max_fields)
            return;
        QgrepItem field = split_item(word);
        if (*field.value == '!') {
            if (has_alternatives(field.value))
                support_error_box("Qgrep line %d: bad value '%s'.\nCannot mix not (!) and or (|)",
                                  run.record_number, field.value);
            field.value++;
            field.flags |= qgrep_negated;
        }
        run.fields[run.field_count++] = field;
    });
}

const QgrepItem *find_item(const QgrepItem *items, size_t count, std::string_view name)
{
    const QgrepItem *end = items + count;
    const QgrepItem *found =
        std::find_if(items, end, [&](const QgrepItem &item) { return name == item.name; });
    return found != end ? found : nullptr;
}

const QgrepItem *qgrep_lookup(const Run &run, std::string_view name)
{
    const QgrepItem *field = find_item(run.fields, run.field_count, name);
    return field ? field : find_item(run.defaults, run.default_count, name);
}

void for_each_alternative(std::string_view value, auto alternative)
{
    for (size_t start = 0; start <= value.size();) {
        const size_t bar = std::min(value.find('|', start), value.size());
        if (bar > start && alternative(value.substr(start, bar - start)))
            return;
        start = bar + 1;
    }
}

bool qgrep_values_equal(std::string_view term_value, std::string_view record_value)
{
    bool equal = false;
    for_each_alternative(term_value, [&](std::string_view wanted) {
        for_each_alternative(record_value,
                             [&](std::string_view offered) { return equal = wanted == offered; });
        return equal;
    });
    return equal;
}

bool term_is_true(const Run &run, const QgrepItem &term)
{
    const QgrepItem *found = qgrep_lookup(run, term.name);
    const bool term_negated = term.flags & qgrep_negated;
    const bool found_negated = found && (found->flags & qgrep_negated);
    const bool matches =
        found && (*term.value == '\0' || qgrep_values_equal(term.value, found->value));
    return matches ? term_negated == found_negated : term_negated || found_negated;
}

// The first group whose terms are all true matches; a group that fails is left at its first
// false term.
bool qgrep_match(const Run &run)
{
    if (run.term_count == 0)
        return true;
    for (size_t i = 0; i < run.term_count; i++) {
        bool group_true = true;
        for (;; i++) {
            group_true = group_true && term_is_true(run, run.terms[i]);
            if ((run.terms[i].flags & qgrep_ends_group) || i + 1 == run.term_count)
                break;
        }
        if (group_true)
            return true;
    }
    // A query that ends with "or" has an empty group at its end, and that one matches.
    return run.terms[run.term_count - 1].flags & qgrep_ends_group;
}

bool is_placeholder(const char *template_text, std::string_view name)
{
    for (const char *open = std::strchr(template_text, '{'); open;
         open = std::strchr(open + 1, '{'))
        if (std::string_view(open + 1).starts_with(name) && open[1 + name.size()] == '}')
            return true;
    return false;
}

bool is_listed(std::string_view list, std::string_view name)
{
    bool listed = false;
    for (size_t start = 0; start <= list.size() && !listed;) {
        const size_t comma = std::min(list.find(',', start), list.size());
        listed = list.substr(start, comma - start) == name;
        start = comma + 1;
    }
    return listed;
}

void collect_unknown_field(const Run &run, std::string_view name)
{
    if (is_placeholder(run.template_text, name) || is_listed(unknown_fields, name))
        return;
    size_t length = std::strlen(unknown_fields);
    const size_t separator = length > 0;
    if (length + separator + name.size() >= sizeof unknown_fields)
        return; // a cut name would be some other field's
    if (separator)
        unknown_fields[length++] = ',';
    name.copy(unknown_fields + length, name.size());
    unknown_fields[length + name.size()] = '\0';
}

class filled_text
{
public:
    void append(std::string_view text)
    {
        const size_t fits = std::min(text.size(), sizeof text_ - 1 - length_);
        text.copy(text_ + length_, fits);
        text_[length_ += fits] = '\0';
    }
    const char *text() const { return text_; }

private:
    char text_[qgrep_filled_size] = "";
    size_t length_ = 0;
};

void qgrep_emit(const Run &run)
{
    if (collecting)
        for (size_t i = 0; i < run.field_count; i++)
            collect_unknown_field(run, run.fields[i].name);

    filled_text filled;
    for (const char *at = run.template_text; *at;) {
        const char *open = std::strchr(at, '{');
        if (!open) {
            filled.append(at);
            break;
        }
        filled.append({at, open});
        const char *close = std::strchr(open + 1, '}');
        const std::string_view name = close ? std::string_view(open + 1, close) : open + 1;
        at = open + 1 + name.size() + (close != nullptr);
        if (name == "$input$")
            filled.append(run.record);
        else if (const QgrepItem *item = qgrep_lookup(run, name))
            filled.append(item->value);
        else
            support_error_box("Line %d: symbol %.*s not found\n", run.record_number,
                              static_cast<int>(name.size()), name.data());
    }
    run.sources.sink(filled.text(), run.sources.context);
}

} // namespace

const char *qgrep_copy_line(char *buffer, size_t room, std::string_view line)
{
    const size_t length = line.copy(buffer, room - 1);
    buffer[length] = '\0';
    const size_t last = line.find_last_not_of(" \t\n\r\v\f");
    if (length < line.size() && length > 0 && last != line.npos && line[last] == '\\')
        buffer[length - 1] = '\\';
    return buffer;
}

std::string qgrep_expand_tags(std::string query, const std::string &tags)
{
    static constexpr std::string_view placeholder = "$TAGS$";
    if (const size_t at = query.find(placeholder); at != query.npos)
        query.replace(at, placeholder.size(), tags);
    return query;
}

bool qgrep_run(const QgrepSources &sources, const char *template_text, const char *defaults,
               const char *query)
try {
    unknown_fields[0] = '\0';
    const auto run = std::make_unique<Run>();
    run->sources = sources;
    run->template_text = template_text ? template_text : "";
    run->defaults_text = defaults ? defaults : "";
    run->query_text = query ? query : "";
    if (run->query_text.find("$TAGS$") != std::string::npos)
        run->query_text =
            qgrep_expand_tags(std::move(run->query_text), sources.tags ? sources.tags() : "");

    for_each_word(run->defaults_text.data(), [&](char *word) { qgrep_add_default(*run, word); });
    parse_query(*run);
    while (qgrep_read_record(*run)) {
        if (run->record[0] == '\0' || run->record[0] == '#')
            continue;
        qgrep_parse_record(*run);
        if (qgrep_match(*run))
            qgrep_emit(*run);
    }
    return true;
} catch (const std::bad_alloc &) {
    return false;
}

void qgrep_collect_unknown_fields(bool on)
{
    collecting = on;
}

const char *qgrep_unknown_fields()
{
    return collecting ? unknown_fields : "";
}
