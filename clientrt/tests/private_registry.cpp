#include "clientrt/tests/private_registry.h"

#include "common/win_handle.h"

#include <stdexcept>

PrivateRegistry::PrivateRegistry()
{
    for (const auto &[root, name] :
         {std::pair{HKEY_LOCAL_MACHINE, "machine"}, {HKEY_CURRENT_USER, "user"}}) {
        key_handle key;
        if (RegCreateKeyA(HKEY_CURRENT_USER, (scratch / name).path().c_str(), key.put()) != 0 ||
            RegOverridePredefKey(root, key.get()) != 0)
            throw std::runtime_error("cannot redirect the registry");
    }
}

PrivateRegistry::~PrivateRegistry()
{
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
}

void PrivateRegistry::set_unterminated(const test::RegistryKey &key, const char *name,
                                       std::string text)
{
    text += '!'; // the system takes in a zero byte that follows the data
    key.set_raw(name, REG_SZ, {text.data(), text.size() - 1});
}
