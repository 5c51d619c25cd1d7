// A scratch product directory, and a way to meet it with fresh per-thread state.
#pragma once

#include "clientrt/catalogue/pmq_writer.h"
#include "clientrt/clientrt.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"
#include "testsupport/locale_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <thread>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

template <typename Body> void in_new_thread(Body body)
{
    std::thread([&body] {
#ifdef __SANITIZE_ADDRESS__
        const __lsan::ScopedDisabler per_thread_state_is_never_freed;
#endif
        body();
        pmq_close(tstate_get()->catalogue); // Windows cannot delete an open file
    }).join();
}

// DUDODAZAVUD names an empty directory, which is also the current one, and no setting of the
// person who runs the tests shows through.
class ProductTree : public testing::Test
{
protected:
    ProductTree()
    {
        for (const char *name :
             {"CLIENT_LOCALE", "DBDATE", "DBLANG", "DBNLS", "DBPATH", "DBTEMP", "ENVIGNORE",
              "HOMEPATH", "LANG", "LC_COLLATE", "LC_CTYPE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME"})
            set(name, nullptr);
        set("DUDODAZAVUD", dir.path().c_str());
        std::filesystem::current_path(dir.path());
        // The default client locale, so that the locale set-up succeeds.
        write("zmt/lc11/en_us/0333.lco", test::lco_text(test::latin1_locale()));
    }

    ~ProductTree() override
    {
        std::filesystem::current_path(previous_dir_);
        while (!variables_.empty())
            variables_.pop_back();
    }

    // Until the end of the test.
    void set(const char *name, const char *value) { variables_.emplace_back(name, value); }

    void write(const std::string &path, std::string_view bytes)
    {
        test::write_file(dir / path, bytes);
    }

    void write_catalogue(const std::string &path, const pmq_texts &texts)
    {
        write(path, pmq_image(PMQ_FORMAT_LONG, texts));
    }

    const test::TempDir dir;

private:
    const std::filesystem::path previous_dir_ = std::filesystem::current_path();
    std::list<test::ScopedEnv> variables_;
};

// The process's client locale set-up, run once in a product tree; true when it succeeded. For
// tests that put a client locale of their own in place of the set-up's.
inline bool set_up_client_locale()
{
    static const bool done = [] {
        struct Tree : ProductTree {
            void TestBody() override {}
        } tree;
        return locale_env_ensure_init() == 0;
    }();
    return done;
}
