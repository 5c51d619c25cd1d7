#include "asf/csm/tests/csm_fixture.h"

#include <chrono>
#include <cstring>

CsmTest::CsmTest()
{
    std::filesystem::current_path(PRODUCT_DIR); // whose own path may be too long for DUDODAZAVUD
}

CsmTest::~CsmTest()
{
    std::filesystem::current_path(previous_dir_);
}

csm_list *CsmTest::read_config(const std::string &text)
{
    const std::string file = path("concsm.cfg");
    test::write_file(file, text);
    csm_list *list = nullptr;
    error = {};
    csm_read_config(&list, file.c_str(), &error);
    return list;
}

void wire::put(std::string chunk)
{
    const std::lock_guard guard(lock);
    bytes += chunk;
    chunks.push_back(std::move(chunk));
    arrived.notify_all();
}

bool wire::take(std::string *chunk)
{
    std::unique_lock guard(lock);
    if (!arrived.wait_for(guard, std::chrono::seconds(5), [this] { return !chunks.empty(); }))
        return false;
    *chunk = std::move(chunks.front());
    chunks.pop_front();
    return true;
}

csm_buffer *test_buffer(const std::string &bytes)
{
    csm_buffer *buffer =
        new csm_buffer{new char[bytes.size() + 1], static_cast<int32_t>(bytes.size())};
    std::memcpy(buffer->data, bytes.data(), bytes.size());
    return buffer;
}

void free_test_buffer(csm_buffer *buffer)
{
    if (buffer)
        delete[] static_cast<char *>(buffer->data);
    delete buffer;
}

std::string bytes_of(const csm_buffer *buffer)
{
    return buffer ? std::string(static_cast<const char *>(buffer->data), buffer->size) : "(none)";
}

csm_callbacks endpoint::callbacks()
{
    return {
        this,
        [](void *self, csm_buffer *buffer) -> int {
            --static_cast<endpoint *>(self)->outstanding;
            free_test_buffer(buffer);
            return 1;
        },
        [](void *self, csm_buffer **buffer) -> int {
            endpoint *end = static_cast<endpoint *>(self);
            std::string chunk;
            if (!end->in->take(&chunk))
                return -1;
            ++end->reads;
            ++end->outstanding;
            *buffer = test_buffer(chunk);
            return (*buffer)->size;
        },
        [](void *self, const csm_buffer *buffer) -> int {
            static_cast<endpoint *>(self)->out->put(bytes_of(buffer));
            return buffer->size;
        },
    };
}
