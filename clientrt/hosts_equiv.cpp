// The trusted-host file: "host [user]" lines read through bstream.
#include "clientrt/bstream.h"
#include "clientrt/trusted_hosts.h"

#include <cctype>
#include <string>
#include <string_view>

namespace
{

// Decides whether a host and user pair is trusted by judging the file's lines from the top until
// one of them settles the matter. hosts_equiv_trusts reads the lines and judge_line gives a
// verdict on each, so the order of lines matters: an earlier match hides later ones. A file that
// cannot be opened, or that ends with nothing decided, means not trusted.
constexpr int line_max = 128, host_max = 256, user_max = 32;

bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

enum class verdict { trusted, refused, undecided };

verdict judge_line(const char *line, std::string_view host, std::string_view user)
{
    char host_word[host_max + 1], user_word[user_max + 1];
    const char *cursor = line;
    if (bstream_string_word(&cursor, host_word, host_max) > host_max)
        return verdict::refused;
    const int user_length = bstream_string_word(&cursor, user_word, user_max);
    if (user_length > user_max)
        return verdict::refused;
    const std::string_view word = host_word, user_rule = user_length < 0 ? "" : user_word;
    if (word.empty()) // a line that holds a NUL byte first
        return verdict::undecided;

    if (word == "+" || same_name(word, host)) {
        if (user_rule.empty() || user_rule == "+" || same_name(user_rule, user))
            return verdict::trusted;
        // For user bob, the line "+ -bob" refuses at once; for alice it decides nothing and the
        // next line is read.
        if (user_rule[0] == '-' && same_name(user_rule.substr(1), user))
            return verdict::refused;
        return verdict::undecided;
    }
    // A line "-hosta" refuses that host for every user, as the user word is not consulted here.
    if (word[0] == '-' && same_name(word.substr(1), host))
        return verdict::refused;
    return verdict::undecided;
}

} // namespace

int hosts_equiv_trusts(const char *path, const char *host, const char *user)
{
    bstream *reader = bstream_open(path, "rb", 0);
    if (!reader)
        return 0;
    std::string_view checked = host ? host : "";
    while (!checked.empty() && std::isspace(static_cast<unsigned char>(checked.back())))
        checked.remove_suffix(1);

    verdict decided = verdict::undecided;
    char line[line_max + 1];
    for (int length; decided == verdict::undecided &&
                     (length = bstream_read_line(reader, line, line_max)) >= 0;) {
        if (line[0] == '#')
            continue;
        // An overlong line ends the search as refused, so a rule is never judged by its first 128
        // characters alone.
        decided = length > line_max ? verdict::refused : judge_line(line, checked, user ? user : "");
    }
    bstream_close(reader);
    return decided == verdict::trusted;
}
