// The locales of the time tests: other calendars, eras with alternative digits, and the locale
// data that once made formatting loop or misbehave.
#include "testsupport/locale_data.h"

namespace test
{

namespace
{

LocaleDescription with_calendar(const char *file_name, const char *calendar)
{
    LocaleDescription locale = latin1_locale();
    locale.file_name = file_name;
    locale.time.calendar = calendar;
    return locale;
}

LocaleDescription make_hebrew()
{
    LocaleDescription locale = with_calendar("he_il.8859-1", "hebrew");
    // The common year's months from Tishri, then Adar I and Adar II.
    locale.time.months = {"Tishri", "Heshvan", "Kislev", "Tevet", "Shevat", "Adar",   "Nisan",
                          "Iyar",   "Sivan",   "Tammuz", "Av",    "Elul",   "Adar I", "Adar II"};
    locale.time.abbreviated_months = {"Tis", "Hes", "Kis", "Tev", "She", "Ada", "Nis",
                                      "Iya", "Siv", "Tam", "Av",  "Elu", "AdI", "AdII"};
    return locale;
}

LocaleDescription make_islamic()
{
    LocaleDescription locale = with_calendar("ar_sa.8859-1", "islamic");
    locale.time.months = {"Muharram", "Safar",  "Rabi I",  "Rabi II", "Jumada I",  "Jumada II",
                          "Rajab",    "Shaban", "Ramadan", "Shawwal", "Dhu al-Qa", "Dhu al-Hi"};
    locale.time.abbreviated_months = {"Muh", "Saf", "Ra1", "Ra2", "Ju1", "Ju2",
                                      "Raj", "Sha", "Ram", "Shw", "Qad", "Hij"};
    return locale;
}

// Two-byte texts of the EUC-like code set.
const std::string FULL_ZERO = "\xA3\xB0";
const std::string YEAR = "\xC7\xAF", MONTH = "\xB7\xEE", DAY = "\xC6\xFC";

LocaleDescription make_eras()
{
    LocaleDescription locale = euc_locale();
    locale.file_name = "ja_jp.eras";
    TimeTexts &time = locale.time;
    time.date_time_format = "%Y-%m-%d %H:%M:%S";
    time.date_format = "%Y/%m/%d";
    time.time_format = "%H:%M:%S";
    // An open era and the closed one before it, whose names are two-byte characters.
    time.eras = {"+:1:1989/01/08:+*:\xCA\xBF\xC0\xAE:H:%EC%Ey" + YEAR,
                 "+:1:1926/12/25:1989/01/07:\xBE\xBC\xCF\xC2:S:%EC%Ey" + YEAR};
    time.era_date_format = "%EY%Om" + MONTH + "%Od" + DAY;
    time.era_time_format = "%OH:%OM:%OS";
    time.era_date_time_format = "%Ex %EX";
    time.alternative_digits.clear();
    for (char digit = '\xB0'; digit <= '\xB9'; digit++)
        time.alternative_digits.push_back(std::string("\xA3") + digit);
    return locale;
}

LocaleDescription make_one_digit()
{
    LocaleDescription locale = latin1_locale();
    locale.file_name = "xx_xx.onedigit";
    locale.time.alternative_digits = {"o"};
    return locale;
}

LocaleDescription make_self_nested()
{
    LocaleDescription locale = latin1_locale();
    locale.file_name = "xx_xx.nested";
    locale.time.date_time_format = "%x %c";
    locale.time.date_format = "%c";
    locale.time.eras = {"+:1:1900/01/01:+*:E:e:%Y %EY"};
    locale.time.era_date_format = "%Ec";
    locale.time.era_date_time_format = "%Ex";
    return locale;
}

} // namespace

const LocaleDescription &time_locale(TimeLocale kind)
{
    static const LocaleDescription locales[] = {
        latin1_locale(),
        make_eras(),
        make_hebrew(),
        make_islamic(),
        with_calendar("xx_xx.arabic", "arabic"),
        make_one_digit(),
        make_self_nested(),
    };
    return locales[static_cast<int>(kind)];
}

} // namespace test
