// Redirects this process's HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER to empty scratch keys, so the
// tests can own the product's keys without touching an installation or another test.
#pragma once

#include "clientrt/clientrt.h"
#include "testsupport/environment.h"
#include "testsupport/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

// What a function that fills a packed list gave, with '|' for each zero byte that it wrote.
struct Listing {
    int32_t result;
    std::string bytes;
    uint32_t size;
    uint32_t count;

    bool operator==(const Listing &) const = default;
    friend std::ostream &operator<<(std::ostream &out, const Listing &l)
    {
        return out << l.result << " \"" << l.bytes << "\" size " << l.size << " count " << l.count;
    }
};

// Calls fill(buffer, &size, &count), with a null buffer for a size of 0.
template <typename Fill> Listing listing(uint32_t size, Fill fill)
{
    std::string buffer(size + 64, '~');
    uint32_t count = 0;
    const int32_t result = fill(size ? buffer.data() : nullptr, &size, &count);
    std::erase(buffer, '~');
    std::replace(buffer.begin(), buffer.end(), '\0', '|');
    return {result, buffer, size, count};
}

class PrivateRegistry : public testing::Test
{
protected:
    PrivateRegistry();
    ~PrivateRegistry() override;

    // Stores the text with no terminator.
    static void set_unterminated(const test::RegistryKey &key, const char *name, std::string text);

    const test::RegistryKey product{HKEY_LOCAL_MACHINE, "Software\\Delvanta"};
    const test::ScopedKey scratch{HKEY_CURRENT_USER, "Software\\clientrt_test"};
};
