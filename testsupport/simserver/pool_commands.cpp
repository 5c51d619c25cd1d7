/*
 * Translates one command into a call on the server's pools or message log and formats the reply.
 * Operands are taken from a single stream in the order they are written, and a pool name is
 * resolved before the pool is used. Addresses are answered in hexadecimal and read back in the
 * same form, so the reply to alloc can serve as an operand of realloc, free or poke. Bad operands
 * throw, and an unknown command gives an empty optional.
 */
#include "testsupport/simserver/pool_commands.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace test
{

namespace
{

std::string hex(shm_addr address)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", address);
    return text;
}

mt_pool *named(SimulatedServer &server, const std::string &name)
{
    mt_pool *pool = server.pool(name);
    if (!pool)
        throw std::runtime_error("no pool " + name);
    return pool;
}

} // namespace

// Whatever stands before the opening quote or after the closing one is ignored: x "a\"b" y gives
// a"b.
std::string quoted_operand(const std::string &operands)
{
    const size_t open = operands.find('"');
    if (open == operands.npos)
        throw std::runtime_error("expected a quoted text: " + operands);
    std::string text;
    for (size_t at = open + 1; at < operands.size(); at++) {
        char c = operands[at];
        if (c == '"')
            return text;
        if (c == '\\' && at + 1 < operands.size()) {
            c = operands[++at];
            if (c == 'n')
                c = '\n';
        }
        text += c;
    }
    throw std::runtime_error("unterminated text: " + operands);
}

std::optional<std::string> pool_command(SimulatedServer &server, const std::string &command,
                                        const std::string &operands)
{
    std::istringstream words(operands);
    std::string name;
    // Each call consumes the next word, so calls must follow the operands' order. With no word
    // left, stoul gets an empty string and throws.
    const auto number = [&] {
        std::string word;
        words >> word;
        return static_cast<uint32_t>(std::stoul(word, nullptr, 0));
    };

    if (command == "log") {
        msglog_write(quoted_operand(operands).c_str());
        return "";
    }
    if (command == "pool") {
        words >> name;
        return hex(shm_addr_of(server.make_pool(name, static_cast<mt_segment_kind>(number()))));
    }
    if (command == "alloc") {
        words >> name;
        mt_pool *pool = named(server, name);
        // Read in a statement of its own: the arguments of one call have no fixed order of
        // evaluation, so two number() calls among them could swap SIZE and ID.
        const uint32_t size = number();
        return hex(shm_addr_of(mt_shm_malloc(pool, size, static_cast<int32_t>(number()))));
    }
    if (command == "realloc") {
        words >> name;
        mt_pool *pool = named(server, name);
        // Declarators are evaluated from left to right, so ADDRESS is read before SIZE.
        const uint32_t address = number(), size = number();
        return hex(shm_addr_of(
            mt_shm_realloc(pool, shm_at(address), size, static_cast<int32_t>(number()))));
    }
    if (command == "free") {
        words >> name;
        mt_pool *pool = named(server, name);
        mt_shm_free(pool, shm_at(number()));
        return "";
    }
    if (command == "check") {
        words >> name;
        mt_shm_pool_check(named(server, name), "check");
        return "";
    }
    if (command == "poke") {
        const uint32_t address = number();
        if (!mt_shm_extent(address))
            throw std::runtime_error("not in the shared memory: " + operands);
        *shm_at<uint32_t>(address) = number();
        return "";
    }
    if (command == "pool-flags") {
        mcb->pool_flags = number();
        return "";
    }
    return std::nullopt;
}

} // namespace test
