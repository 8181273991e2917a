#pragma once
// Reader base of the game's sectioned data files (.car, .traffic): loads a
// fixed table of files into records (name, 47 values, 20 texts), sorts them by
// id, groups them by class and opens any section of any file on request.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "data/SectionedContainer.h"
#include "zorvex/core/stringc.h"
#include "zorvex/io/IFileSystem.h"

namespace zorvex::io {
class IReadFile;
}

struct DataRecord {
    zorvex::core::stringc fileName;
    std::int32_t values[sectioned::kValueCount] = {};
    sectioned::TextTable texts;  // null where a text is absent

    const char* GetText(int group, int item) const;
};

class SectionedDataFile {
public:
    static constexpr int kClassCount = 3;
    static constexpr int kIdColumn = 0;
    static constexpr int kClassColumn = 11;

    explicit SectionedDataFile(zorvex::io::IFileSystem* fs);
    virtual ~SectionedDataFile();
    SectionedDataFile(const SectionedDataFile&) = delete;
    SectionedDataFile& operator=(const SectionedDataFile&) = delete;

    // Loads every file of the kind (".car": the 15 car files, anything else:
    // the 5 traffic files). A file that cannot be opened, or whose sections
    // do not fit it, leaves its record's values at 0 and its texts null.
    virtual void Load(const char* kind);
    virtual void Unload();

    // Section numbers of this reader's files; -1 where there is none.
    virtual int GetSectionCount() const = 0;
    virtual int GetValuesSection() const = 0;
    virtual int GetModelSection() const = 0;
    virtual int GetTableSection() const = 0;
    virtual int GetPhysicsSection() const = 0;
    virtual int GetPaintSection() const = 0;
    virtual int GetTextsSection() const = 0;

    // The record's file positioned at the start of the section, holding one
    // reference for the caller; null for a section outside 0 to
    // GetSectionCount() - 1, a record out of range, a file that cannot be
    // opened, or a section that is not in the file's index or lies past its end.
    zorvex::io::IReadFile* OpenSection(int record, int section) const;
    // Another section of a file OpenSection returned, without opening or
    // unpacking the file again: a second cursor over the same bytes,
    // positioned at the section, holding one reference for the caller. Null
    // where OpenSection would give none, or when the file cannot give a
    // second cursor.
    zorvex::io::IReadFile* OpenSectionOf(zorvex::io::IReadFile* opened, int section) const;

    int GetRecordCount() const { return static_cast<int>(m_records.size()); }
    // Null for a row out of range.
    const DataRecord* GetRecord(int row) const;
    // Record indices of a class 0 to 2, in sorted order (empty otherwise).
    const std::vector<std::int32_t>& GetClassList(int cls) const;

    // Fills a record from its file's bytes: the values and texts sections
    // when the reader has them (a negative section number means none).
    static void ParseRecord(DataRecord& record, const std::uint8_t* data, std::size_t size, int valuesSection,
                            int textsSection);

    // File tables, in table order.
    static constexpr int kCarFileCount = 15;
    static constexpr int kTrafficFileCount = 5;
    static const char* const kCarFiles[kCarFileCount];
    static const char* const kTrafficFiles[kTrafficFileCount];

protected:
    boost::intrusive_ptr<zorvex::io::IFileSystem> m_fileSystem;
    std::vector<std::int32_t> m_classLists[kClassCount];
    std::vector<DataRecord> m_records;
};
