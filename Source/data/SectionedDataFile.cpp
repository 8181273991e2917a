/*
 * Turns a fixed table of files into an id-sorted list of records and hands out files positioned at
 * a section. Loading drops the old state, names the records, parses each file that can be read,
 * sorts, and then builds class lists of row numbers. Derived readers supply the section numbers
 * through virtual methods, so loading needs a fully constructed object. Loading and opening by row
 * both change the working directory of the shared file system.
 */
#include "data/SectionedDataFile.h"

#include "data/ResourceFiles.h"
#include "data/SelectionSort.h"
#include "zorvex/io/IReadFile.h"

#include <cstring>
#include <string_view>

const char* const SectionedDataFile::kCarFiles[kCarFileCount] = {
    "Beast_2011.car",
    "Comet_Rice_Rocket_2011.car",
    "Cranky_M3_2011.car",
    "Dodge_Challenger_2011.car",
    "Dodge_Charger_1970.car",
    "Dodge_Charger_SRT8_2010.car",
    "Gecko_2011.car",
    "GrandSporter_2011.car",
    "GuttZilla_TripleTurbo_2011.car",
    "Highline_H3_1972.car",
    "Hurricane_KL6_2011.car",
    "Jet_T7_2011.car",
    "Nissan_Nismo_370_2010.car",
    "Police_Dodge_Charger_2011.car",
    "Slipper_Z2_2011.car",
};

const char* const SectionedDataFile::kTrafficFiles[kTrafficFileCount] = {
    "Forklift.traffic", "hatch.traffic", "suv.traffic", "taxi.traffic", "van.traffic",
};

// The pointer belongs to the record and is valid only while the record keeps that text.
const char* DataRecord::GetText(int group, int item) const {
    if (group < 0 || group >= sectioned::kTextGroups || item < 0 || item >= sectioned::kTextItems) return nullptr;
    return texts[group][item].get();
}

SectionedDataFile::SectionedDataFile(zorvex::io::IFileSystem* fs) : m_fileSystem(fs) {}

SectionedDataFile::~SectionedDataFile() = default;

// The two sections are read independently: when one cannot be found or does not fit, its part of
// the record stays as it was and the other is still tried.
void SectionedDataFile::ParseRecord(DataRecord& record, const std::uint8_t* data, std::size_t size, int valuesSection,
                                    int textsSection) {
    std::size_t start = 0;
    if (valuesSection >= 0 && sectioned::FindSection(data, size, valuesSection, start))
        sectioned::ReadValues(data, size, start, record.values);
    if (textsSection >= 0 && sectioned::FindSection(data, size, textsSection, start))
        sectioned::ReadTexts(data, size, start, record.texts);
}

void SectionedDataFile::Load(const char* kind) {
    // Old rows must go first: the resize alone would keep earlier values in reused records, and
    // the class lists would gain their entries a second time.
    Unload();
    // A null kind selects the traffic table too.
    const bool cars = kind && std::string_view(kind) == ".car";
    const char* const* table = cars ? kCarFiles : kTrafficFiles;
    const int count = cars ? kCarFileCount : kTrafficFileCount;

    m_records.resize(static_cast<std::size_t>(count));
    // Names are set before any reading, so the record of an unreadable file still has one.
    for (int i = 0; i < count; ++i) m_records[static_cast<std::size_t>(i)].fileName = table[i];

    const int valuesSection = GetValuesSection();
    const int textsSection = GetTextsSection();
    if (m_fileSystem && (valuesSection >= 0 || textsSection >= 0)) {
        resourcefiles::EnterResourceFolder(*m_fileSystem);
        std::vector<std::uint8_t> bytes;
        for (DataRecord& record : m_records) {
            if (!resourcefiles::ReadWholeFile(*m_fileSystem, record.fileName.c_str(), bytes)) continue;
            // Only sections the reader knows are loaded.
            const int limit = GetSectionCount();
            // A section number at or above the reader's count becomes -1, which skips it: with a
            // count of 5, section 5 is not read.
            ParseRecord(record, bytes.data(), bytes.size(), valuesSection < limit ? valuesSection : -1,
                        textsSection < limit ? textsSection : -1);
        }
    }

    // Rows whose id stayed 0 come before positive ids and keep their table order among themselves.
    SelectionSortById(m_records.data(), m_records.size(),
                      [](const DataRecord& r) { return r.values[kIdColumn]; });

    // Has to follow the sort, because the lists store positions in m_records. Walking upwards
    // keeps each list in id order.
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const std::int32_t cls = m_records[i].values[kClassColumn];
        // Classes other than 0 to 2 belong to no list.
        if (cls >= 0 && cls < kClassCount) m_classLists[cls].push_back(static_cast<std::int32_t>(i));
    }
}

void SectionedDataFile::Unload() {
    m_records.clear();
    for (auto& list : m_classLists) list.clear();
}

// The pointer holds until the next Load or Unload, which destroy the records.
const DataRecord* SectionedDataFile::GetRecord(int row) const {
    if (row < 0 || row >= GetRecordCount()) return nullptr;
    return &m_records[static_cast<std::size_t>(row)];
}

const std::vector<std::int32_t>& SectionedDataFile::GetClassList(int cls) const {
    // A shared empty list, so that a reference can be returned for a class out of range as well.
    static const std::vector<std::int32_t> none;
    if (cls < 0 || cls >= kClassCount) return none;
    return m_classLists[cls];
}

// The record number is a position in the sorted list, not in the file table.
zorvex::io::IReadFile* SectionedDataFile::OpenSection(int record, int section) const {
    if (section < 0 || section >= GetSectionCount()) return nullptr;
    const DataRecord* rec = GetRecord(record);
    if (!rec || !m_fileSystem) return nullptr;
    resourcefiles::EnterResourceFolder(*m_fileSystem);
    zorvex::io::IReadFile* file = m_fileSystem->createAndOpenFile(rec->fileName.c_str());
    if (!file) return nullptr;

    if (!resourcefiles::PositionAtSection(*file, section)) {
        file->drop();
        return nullptr;
    }
    return file;
}

// The caller's reference to the opened file is left alone; on failure only the new view is
// dropped.
zorvex::io::IReadFile* SectionedDataFile::OpenSectionOf(zorvex::io::IReadFile* opened, int section) const {
    if (!opened || section < 0 || section >= GetSectionCount()) return nullptr;
    zorvex::io::IReadFile* view = opened->createView(false);
    if (!view) return nullptr;
    if (!resourcefiles::PositionAtSection(*view, section)) {
        view->drop();
        return nullptr;
    }
    return view;
}
