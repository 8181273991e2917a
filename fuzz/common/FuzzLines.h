#pragma once
// Inputs that are lists of names: every line of the input is one name.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

template <class Visit>
void ForEachLine(const std::uint8_t* data, std::size_t size, Visit visit) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace fuzzsupport
