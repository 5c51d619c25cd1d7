// Time formatting by the library and by the C library's strftime in its "C" time locale, whose
// names and date-and-time format are those of the English test locale, and parsing against
// strptime. Each row first checks that both sides give the same text or fields for what it times.
#include "locale/bench/time_bench.h"

#include "locale/locale.h"
#include "testsupport/locale_fixture.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace
{

// Both sides go through the same function pointer type, so the cost of the call is equal. The work
// returns the number of bytes it wrote; using that total keeps the formatting from being dropped
// as unused and shows when nothing was written. The best run is divided by count, so the result is
// for one record.
double best_ns(int runs, size_t count,
               size_t (*work)(zm_locale *, const char *, const std::vector<zm_time_record> &),
               zm_locale *locale, const char *format, const std::vector<zm_time_record> &records)
{
    double best = 1e300;
    size_t total = 0;
    for (int i = 0; i < runs; i++) {
        const auto start = std::chrono::steady_clock::now();
        total += work(locale, format, records);
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    if (total == 0)
        std::printf("nothing was written\n");
    return best / static_cast<double>(count);
}

// The fields can be copied as they are because the records are filled with the bases std::tm uses:
// months from 0 and years from 1900. Fields not set here stay zero.
std::tm tm_of(const zm_time_record &r)
{
    std::tm t = {};
    t.tm_sec = r.second;
    t.tm_min = r.minute;
    t.tm_hour = r.hour;
    t.tm_mday = r.day;
    t.tm_mon = r.month;
    t.tm_year = r.year;
    t.tm_wday = r.week_day;
    t.tm_yday = r.year_day;
    return t;
}

// Sums the returned lengths without checking them, since time_rows has already formatted each of
// these records with each of these formats and stopped on a failure.
size_t ours(zm_locale *locale, const char *format, const std::vector<zm_time_record> &records)
{
    char text[64];
    size_t total = 0;
    for (const zm_time_record &r : records)
        total += static_cast<size_t>(zm_mbsftime(locale, text, sizeof text, format, &r));
    return total;
}

// The locale parameter is unused and only makes the signature match that of ours. strftime takes
// its names from the process locale, which time_rows sets.
size_t base(zm_locale *, const char *format, const std::vector<zm_time_record> &records)
{
    char text[64];
    size_t total = 0;
    for (const zm_time_record &r : records) {
        const std::tm t = tm_of(r);
        total += std::strftime(text, sizeof text, format, &t);
    }
    return total;
}

} // namespace

void time_rows(size_t count, int runs)
{
    const test::TestLocale english(test::time_locale(test::TimeLocale::english));
    // The name is copied into a string because a later setlocale call may overwrite the storage
    // the returned pointer refers to.
    const std::string saved = std::setlocale(LC_TIME, nullptr);
    std::setlocale(LC_TIME, "C");
    std::mt19937 random(19);
    std::vector<zm_time_record> records;
    for (size_t i = 0; i < count; i++) {
        // Years run from 1900 to 2099 and months from 0 to 11.
        const int year = 1900 + static_cast<int>(random() % 200),
                  month = static_cast<int>(random() % 12);
        // Days stop at 28, so every date exists in every month and no month length has to be
        // looked up.
        const int day = 1 + static_cast<int>(random() % 28);
        zm_time_record r = {};
        r.second = static_cast<int32_t>(random() % 60);
        r.minute = static_cast<int32_t>(random() % 60);
        r.hour = static_cast<int32_t>(random() % 24);
        r.day = day;
        r.month = month;
        r.year = year - 1900;
        // The calendar functions get the full year, not the offset stored in the record. The
        // weekday has to be right because %c prints its name.
        r.week_day = zm_cal_gregorian_weekday(day, month, year);
        r.year_day = zm_cal_gregorian_yday(day, month, year);
        records.push_back(r);
    }
    // Both formats are checked over all records before any timing. The longest text is 24
    // characters, as in "Thu Jan  1 00:00:00 1970", so 64 bytes leave ample room.
    for (const char *format : {"%Y-%m-%d %H:%M:%S", "%c"}) {
        for (const zm_time_record &r : records) {
            char a[64], b[64];
            const std::tm t = tm_of(r);
            if (zm_mbsftime(english, a, sizeof a, format, &r) <= 0 ||
                std::strftime(b, sizeof b, format, &t) == 0 || std::string(a) != b) {
                std::printf("time_fmt: %s gives \"%s\", strftime \"%s\"\n", format, a, b);
                std::exit(1);
            }
        }
    }
    // The times of the two formats are added up, so the row gives the nanoseconds for writing one
    // record once in each format.
    double ours_ns = 0, base_ns = 0;
    for (const char *format : {"%Y-%m-%d %H:%M:%S", "%c"}) {
        ours_ns += best_ns(runs, count, ours, english, format, records);
        base_ns += best_ns(runs, count, base, english, format, records);
    }
    std::printf("ROW time_fmt ours_ns %.1f base_ns %.1f ratio %.2f target 1.0\n", ours_ns, base_ns,
                base_ns / ours_ns);

    // The same texts read back by both, which must agree on the fields.
    const char *format = "%Y-%m-%d %H:%M:%S";
    std::vector<std::string> texts;
    for (const zm_time_record &r : records) {
        char text[64];
        zm_mbsftime(english, text, sizeof text, format, &r);
        texts.push_back(text);
    }
    // Both results start zeroed and only the six fields the format names are compared. The weekday
    // and the day of the year are left out, as the text does not carry them.
    for (size_t i = 0; i < texts.size(); i++) {
        zm_time_record r = {};
        std::tm t = {};
        if (!zm_mbsptime(english, texts[i].c_str(), format, &r, 'C') ||
            !strptime(texts[i].c_str(), format, &t) || r.year != t.tm_year || r.month != t.tm_mon ||
            r.day != t.tm_mday || r.hour != t.tm_hour || r.minute != t.tm_min ||
            r.second != t.tm_sec) {
            std::printf("time_parse: the two read \"%s\" differently\n", texts[i].c_str());
            std::exit(1);
        }
    }
    // One loop serves both sides, so clearing the two structures and adding up cost the same in
    // each figure.
    const auto time_parse = [&](bool library) {
        double best = 1e300;
        for (int run = 0; run < runs; run++) {
            const auto start = std::chrono::steady_clock::now();
            int sum = 0;
            for (const std::string &text : texts) {
                zm_time_record r = {};
                std::tm t = {};
                if (library)
                    zm_mbsptime(english, text.c_str(), format, &r, 'C');
                else
                    strptime(text.c_str(), format, &t);
                // Only one of the two structures is filled and the other adds 0. Every day is at
                // least 1, so a sum of 0 means that nothing was read. The sum starts again in each
                // run and stays small: 20000 records give at most 560000.
                sum += r.day + t.tm_mday;
            }
            const std::chrono::duration<double, std::nano> took =
                std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
            if (sum == 0)
                std::printf("nothing was read\n");
        }
        return best / static_cast<double>(count);
    };
    const double parse_ours = time_parse(true), parse_base = time_parse(false);
    std::printf("ROW time_parse ours_ns %.1f base_ns %.1f ratio %.2f\n", parse_ours, parse_base,
                parse_base / parse_ours);
    // Puts back the caller's time locale, since setlocale changes it for the whole process.
    std::setlocale(LC_TIME, saved.c_str());
}
