/*
 * Builds the bytes of a login file by appending each field to one vector, with lengths that count
 * the terminator.
 */
#include "LoginFileWriter.h"

#include "TestSupport.h"

namespace testsupport {

std::vector<std::uint8_t> LegacyLoginFileBytes(const std::string& user, const std::string& password, bool autoLogin) {
    std::vector<std::uint8_t> out;
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32(static_cast<std::uint32_t>(user.size() + 1));
    out.insert(out.end(), user.begin(), user.end());
    out.push_back(0);
    // An empty user name gives a mask of 0, which leaves the password's bytes as they are.
    const std::uint8_t mask = user.empty() ? 0 : static_cast<std::uint8_t>(user[0]);
    u32(static_cast<std::uint32_t>(password.size() + 1));
    for (char c : password) out.push_back(static_cast<std::uint8_t>(c) ^ mask);
    // The terminator is masked too: 0 ^ mask is the mask itself.
    out.push_back(mask);
    out.push_back(autoLogin ? 1 : 0);
    return out;
}

} // namespace testsupport
