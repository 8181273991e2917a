#pragma once
// The account file "login.sav" in its original form: the user name's length
// with its terminator (u32 LE), the name with its terminator, the password's
// length with its terminator, the password with its terminator combined byte
// by byte with the name's first byte, the auto-login flag.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

std::vector<std::uint8_t> LegacyLoginFileBytes(const std::string& user, const std::string& password, bool autoLogin);

} // namespace testsupport
