// The account file "login.sav" in both its forms.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ShellServices.h"

// Parses the same bytes twice, first with a fixed key and then with a null one; only the parsing
// matters, so the results are ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const unsigned char key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    desktop::Account account;
    bool older = false;
    desktop::ParseAccount(std::string(reinterpret_cast<const char*>(data), size), key, account, &older);
    // Reuses account and older, so this parse starts from whatever the first left there.
    desktop::ParseAccount(std::string(reinterpret_cast<const char*>(data), size), nullptr, account, &older);
    return 0;
}
