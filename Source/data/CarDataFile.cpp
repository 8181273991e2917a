/*
 * Answers questions about cars from the loaded records and picks engine sound numbers from fixed
 * tables. FindCar turns an id into the row that the other record lookups take. GetCarValue turns a
 * bad row into 0, and the sound and turbo lookups build on that instead of testing the row
 * themselves.
 */
#include "data/CarDataFile.h"

int CarDataFile::GetCarValue(int row, int column) const {
    const DataRecord* record = GetRecord(row);
    if (!record || column < 0 || column >= sectioned::kValueCount) return 0;
    return record->values[column];
}

const char* CarDataFile::GetCarString(int row, int group, int item) const {
    const DataRecord* record = GetRecord(row);
    return record ? record->GetText(group, item) : nullptr;
}

int CarDataFile::FindCar(int id) const {
    for (int row = 0; row < GetRecordCount(); ++row)
        if (GetRecord(row)->values[kIdColumn] == id) return row;
    return -1;
}

// Tests the id stored in the row, not the row index; a bad row is not in the set.
bool CarDataFile::IsCarInSet(int row) const {
    const DataRecord* record = GetRecord(row);
    if (!record) return false;
    switch (record->values[kIdColumn]) {
    case 1: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 14: case 15:
        return true;
    default:
        return false;
    }
}

int CarDataFile::GetCarSoundId(int row, bool override) const {
    if (override) return 47;
    // A bad row reads as 0 here and so gets 9, not the default 4.
    switch (GetCarValue(row, kSoundColumn)) {
    case 0: return 9;
    case 4: return 5;
    case 6: return 2;
    case 8: return 3;
    case 10: return 6;
    case 12: return 7;
    case 14: return 8;
    default: return 4;
    }
}

namespace {
struct EngineSoundSet {
    int kind;
    int soundId;
    int value1, value2, value3;
    float fraction1, fraction2;
};
constexpr EngineSoundSet kEngineSoundSets[] = {
    {2, 143, 4400, 3000, 8000, 0.3f, 0.4f},   {4, 154, 7000, 3000, 9000, 0.1f, 0.5f},
    {6, 101, 3700, 3000, 6900, 0.2f, 0.3f},   {8, 114, 4300, 2750, 8000, 0.25f, 0.37f},
    {10, 161, 4000, 2100, 8500, 0.25f, 0.4f}, {14, 126, 3600, 3000, 7000, 0.2f, 0.3f},
};
} // namespace

// A bad row reads as model 0 and gives false, as do 2, 3 and 13.
bool CarDataFile::IsTurboModel(int row) const {
    const int model = GetCarValue(row, 0);
    return model == 1 || (model >= 4 && model <= 12) || model == 14 || model == 15;
}

bool CarDataFile::HasEngineSoundSet(int kind) {
    for (const auto& set : kEngineSoundSets)
        if (set.kind == kind) return true;
    return false;
}

// Kinds 0 and 12 are even yet have no entry, so IsEvenKind does not promise a set. Ask
// HasEngineSoundSet first or preset the outputs.
void CarDataFile::GetEngineSoundSet(int kind, int& soundId, int& value1, int& value2, int& value3, float& fraction1,
                                    float& fraction2) {
    for (const auto& set : kEngineSoundSets) {
        if (set.kind != kind) continue;
        soundId = set.soundId;
        value1 = set.value1;
        value2 = set.value2;
        value3 = set.value3;
        fraction1 = set.fraction1;
        fraction2 = set.fraction2;
        return;
    }
}
