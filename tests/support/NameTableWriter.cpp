/*
 * Collects table lines as clear text and scrambles them with a one-byte key on request. The lines
 * keep their call order, and the trailer is joined on only when output is made, so one writer can
 * give several outputs with different keys.
 */
#include "support/NameTableWriter.h"

#include "support/TestSupport.h"

// The scrambling scheme is defined once, in the engine's header-only codec.
#include "../../Externals/Zorvex/include/zorvex/io/FileNameTableCodec.h"

namespace testsupport {

namespace codec = zorvex::io::nametable;

NameTableWriter& NameTableWriter::add(const std::string& storedName, const std::string& logicalName) {
    m_text += storedName + ":" + logicalName + "\n";
    return *this;
}

NameTableWriter& NameTableWriter::addLine(const std::string& text) {
    m_text += text;
    return *this;
}

std::string NameTableWriter::clearText() const {
    // The built-in trailer is copied by its explicit size, not up to a zero byte.
    return m_text + (m_customTrailer ? m_trailer : std::string(codec::kTrailer, codec::kTrailerSize));
}

std::vector<std::uint8_t> NameTableWriter::bytes(std::uint8_t key) const {
    const std::string text = clearText();
    std::vector<std::uint8_t> data(text.begin(), text.end());
    // The trailer is scrambled along with the lines.
    codec::scramble(data.data(), data.size(), key);
    return data;
}

bool NameTableWriter::writeTo(const std::string& path, std::uint8_t key) const { return WriteFile(path, bytes(key)); }

std::uint8_t NameTableWriter::GameKey() { return codec::kGameKey; }

std::vector<std::uint8_t> NameTableWriter::StoredContent(const std::vector<std::uint8_t>& clear) {
    std::vector<std::uint8_t> stored = clear;
    // The length check keeps the four-byte shift inside the data; the caller's vector stays
    // unchanged.
    if (stored.size() > 3) codec::shiftHead(stored.data(), stored.size(), 0, true);
    return stored;
}

} // namespace testsupport
