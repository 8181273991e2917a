#pragma once
// The game started over string tables and sprite sheets the test writes into
// its resource folder first.
#include <string>
#include <vector>

#include "../application/AppTestSupport.h"
#include "support/BarWriter.h"
#include "support/TestSupport.h"
#include "ui/TextManager.h"

namespace uitest {

class UiGameFixture : public apptest::AppFixture {
protected:
    std::string Resource(const std::string& name) const { return dir.path() + "res/" + name; }
    void WriteResource(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(testsupport::WriteFile(Resource(name), bytes));
    }
    // English with the currency text "$", and the identifiers.
    void WriteStandardTables() {
        WriteResource("UK.bar", testsupport::BarWriter::Placeholders().set(4, 219, "$").bytes());
        WriteResource("ID.bar", testsupport::BarWriter::Identifiers().bytes());
    }
    void StartGame() {
        CreateApp();
        Frame();
    }
    TextManager& texts() { return *GetTextManager(); }
};

} // namespace uitest
