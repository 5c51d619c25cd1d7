// The hooks of the simulated server program: the pools' trace points write their records into the
// server's trace buffer, so that tools show the pools' calls.
#include "common/program_hooks.h"
#include "testsupport/simserver/simulated_server.h"

#include <cstdarg>
#include <string_view>

void hook_noop() {}

int server_entry_lookup_stub(void *, const char *, void *)
{
    return -1;
}

trace_record *trace_record_alloc(const char *format, void *pool, const char *pool_name,
                                 void *pointer, ...)
{
    test::SimulatedServer *server = test::SimulatedServer::current();
    if (!server)
        return nullptr;
    // The further values are numbers and pointers, one word each, as many as the format takes.
    const std::string_view text = format;
    int conversions = 0;
    for (size_t at = text.find('%'); at != text.npos; at = text.find('%', at + 1))
        conversions++;
    std::vector<uint32_t> values = {shm_addr_of(pool), shm_addr_of(pool_name),
                                    shm_addr_of(pointer)};
    va_list further;
    va_start(further, pointer);
    for (int i = 3; i < conversions && i < TRACE_ARGUMENT_WORDS; i++)
        values.push_back(va_arg(further, uint32_t));
    va_end(further);
    return server->append(server->record(format, values));
}

uint32_t trace_file_name(const char *source_path)
{
    test::SimulatedServer *server = test::SimulatedServer::current();
    return server ? server->store_once(source_path) : 0;
}
