// What the support-module tests share: the shipped catalogue, configurations written to a
// scratch file, and an in-memory wire between a client and a server end.
#pragma once

#include "asf/csm/csm.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>

// The message texts come from the catalogue that the build ships.
class CsmTest : public testing::Test
{
protected:
    CsmTest();
    ~CsmTest() override;

    // Reads `text` as concsm.cfg; the list, or null with the error in `error`.
    csm_list *read_config(const std::string &text);
    std::string path(const std::string &name) const { return dir / name; }

    csm_error error{};
    const test::TempDir dir;

private:
    const std::filesystem::path previous_dir_ = std::filesystem::current_path();
    test::ScopedEnv product_{"DUDODAZAVUD", "."};
};

// One direction of a connection: chunks as they were written.
struct wire {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<std::string> chunks;
    std::string bytes; // everything that crossed
    void put(std::string chunk);
    bool take(std::string *chunk); // false after a few seconds without data
};

// One end's callbacks over two wires. Buffers that it reads are counted until released.
struct endpoint {
    wire *in;
    wire *out;
    int reads = 0;
    int outstanding = 0;
    csm_callbacks callbacks();
};

// A client and a server end joined by two wires.
struct connection_pair {
    wire up, down;
    endpoint client{&down, &up};
    endpoint server{&up, &down};
};

// A buffer of the caller's with these bytes, for the tests to free.
csm_buffer *test_buffer(const std::string &bytes);
void free_test_buffer(csm_buffer *buffer);
std::string bytes_of(const csm_buffer *buffer);
