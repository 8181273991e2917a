// Reading every member of a zip of mixed stored and deflated members through
// the file system, against zlib inflating (or copying) the same members
// straight from memory, with the CRC-32 check, in the same run. Target: at
// most 1.1 times the floor.
//
// The archive is made at run time. Its size in megabytes is the benchmark's
// argument: DRIVON_IO_BENCH_MB, or 8 by default (50 for the full-size
// measurement).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

#include <boost/intrusive_ptr.hpp>

#include "support/TestSupport.h"
#include "support/ZipWriter.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/io/CZipReader.h"

namespace {

// One archive member as the floor needs it. For a deflated member stored holds the raw deflate
// stream and is not size bytes long in general; for a stored member it is the content itself.
struct Member {
    std::string name;
    bool deflated = false;
    std::vector<std::uint8_t> stored; // the bytes as in the archive
    std::size_t size = 0;             // uncompressed size
};

// Text-like content: words from a small vocabulary, so deflate has work to do.
std::vector<std::uint8_t> MakeContent(std::mt19937& random, std::size_t size) {
    static const char* words[] = {"wheel ", "track ", "drift ", "engine ", "nitro ", "police ", "lap ", "turbo ",
                                  "garage ", "race ", "street ", "night "};
    std::vector<std::uint8_t> out;
    // The last round of the loop can overshoot by a seven-letter word and one random byte, so the
    // 16 spare bytes avoid a reallocation. The resize below cuts the excess.
    out.reserve(size + 16);
    while (out.size() < size) {
        // The 12 must equal the number of words in the table above.
        const char* w = words[random() % 12];
        out.insert(out.end(), w, w + std::strlen(w));
        // About one word in seven is followed by a random byte, which breaks up the repetition
        // that deflate would otherwise find.
        if (random() % 7 == 0) out.push_back(static_cast<std::uint8_t>(random()));
    }
    out.resize(size);
    return out;
}

// Keeps the directory object together with the path into it, so both last as long as the
// benchmarks use the archive.
struct Archive {
    testsupport::TempDir dir;
    std::string path;
    std::vector<Member> members;
    std::size_t totalBytes = 0;
};

std::unique_ptr<Archive> MakeArchive(std::size_t megabytes) {
    auto archive = std::make_unique<Archive>();
    // A fixed seed gives the same sizes and contents in every run.
    std::mt19937 random(1234);
    testsupport::ZipWriter writer;
    const std::size_t target = megabytes << 20;
    // Members are added until the total reaches the target, so it can end up to just under 1 MB
    // above it.
    for (int i = 0; archive->totalBytes < target; ++i) {
        Member m;
        m.name = "Data/member" + std::to_string(i) + ".bin";
        // Between 65,536 and 1,048,575 bytes. The upper end matters: the benchmarks read each
        // member into a buffer of 1 << 20 bytes, so a larger range here needs a larger buffer
        // there.
        m.size = (64u << 10) + random() % (960u << 10);
        const std::vector<std::uint8_t> content = MakeContent(random, m.size);
        m.deflated = i % 2 == 0;
        if (m.deflated) {
            // The floor's copy is compressed from the same content at the same level, 6, as the
            // member written to the archive, to give both sides equal work.
            m.stored = testsupport::ZipWriter::RawDeflate(content, 6);
            writer.addDeflated(m.name, content, 6);
        } else {
            m.stored = content;
            writer.addStored(m.name, content);
        }
        archive->totalBytes += m.size;
        archive->members.push_back(std::move(m));
    }
    archive->path = archive->dir.file("bench.zip");
    writer.writeTo(archive->path);
    return archive;
}

std::size_t ArchiveMegabytes(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

// The archive size: DRIVON_IO_BENCH_MB, 8 MB by default.
std::int64_t ConfiguredMegabytes() {
    const char* env = std::getenv("DRIVON_IO_BENCH_MB");
    const int value = env ? std::atoi(env) : 0;
    // An unset variable, text that is not a number, zero and negative values all end up as 8; "50"
    // gives 50.
    return value > 0 ? value : 8;
}

// Remembers one archive, so the benchmarks that ask for the same size share it and repeated calls
// of a benchmark do not rebuild it. Asking for another size destroys the previous archive, and
// references to it must no longer be used.
Archive& SharedArchive(std::size_t megabytes) {
    static std::unique_ptr<Archive> archive;
    static std::size_t made = 0;
    if (!archive || made != megabytes) {
        archive = MakeArchive(megabytes);
        made = megabytes;
    }
    return *archive;
}

// The floor: zlib inflates each deflated member from memory and computes
// the CRC-32 of what came out (as a reader must, to tell damaged members);
// stored members are copied.
void ReadFloor(const Archive& archive, std::vector<std::uint8_t>& out) {
    // Each member overwrites the buffer from its start, so out must hold the largest member, not
    // the total.
    for (const Member& m : archive.members) {
        if (!m.deflated) {
            std::memcpy(out.data(), m.stored.data(), m.size);
            continue;
        }
        z_stream stream{};
        // Negative window bits select raw deflate with no zlib header or trailer, the form in
        // which zip members are kept. The zeroed stream makes zlib use its default allocator.
        inflateInit2(&stream, -MAX_WBITS);
        stream.next_in = const_cast<Bytef*>(m.stored.data());
        stream.avail_in = static_cast<uInt>(m.stored.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(m.size);
        // One call is enough, because all the input is present and the output space is the
        // member's full size.
        inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        benchmark::DoNotOptimize(crc32(0L, out.data(), static_cast<uInt>(m.size)));
    }
    benchmark::DoNotOptimize(out.data());
}

// Opens each member by name and reads it whole in one call. The members must be in an archive
// mounted in fs, since the returned file is used directly.
void ReadThroughFileSystem(zorvex::io::CFileSystem& fs, const Archive& archive, std::vector<std::uint8_t>& out) {
    for (const Member& m : archive.members) {
        zorvex::io::IReadFile* file = fs.createAndOpenFile(m.name.c_str());
        file->read(out.data(), static_cast<std::uint32_t>(m.size));
        // The caller owns the opened file and must release it; this is part of the measured cost.
        file->drop();
    }
    benchmark::DoNotOptimize(out.data());
}

void BM_ZipFloorFromMemory(benchmark::State& state) {
    const Archive& archive = SharedArchive(ArchiveMegabytes(state));
    std::vector<std::uint8_t> out(1u << 20);
    for (auto _ : state) ReadFloor(archive, out);
    // Uncompressed bytes per pass times passes, the same count as in the file system benchmark, so
    // the two rates can be compared.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive.totalBytes));
}

void BM_ZipThroughFileSystem(benchmark::State& state) {
    const Archive& archive = SharedArchive(ArchiveMegabytes(state));
    boost::intrusive_ptr<zorvex::io::CFileSystem> fs(new zorvex::io::CFileSystem());
    // Mounted once before the loop, so reading the archive's directory is not part of the time.
    fs->addZipFileArchive(archive.path.c_str(), true, false, 1);
    std::vector<std::uint8_t> out(1u << 20);
    for (auto _ : state) ReadThroughFileSystem(*fs, archive, out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive.totalBytes));
}

// Both in one run, alternating, with the ratio as a counter (target <= 1.1).
void BM_ZipFileSystemOverFloor(benchmark::State& state) {
    const Archive& archive = SharedArchive(ArchiveMegabytes(state));
    boost::intrusive_ptr<zorvex::io::CFileSystem> fs(new zorvex::io::CFileSystem());
    fs->addZipFileArchive(archive.path.c_str(), true, false, 1);
    std::vector<std::uint8_t> out(1u << 20);
    double floorSeconds = 0, fsSeconds = 0;
    // Each iteration runs both sides back to back, so a change in machine speed during the run
    // affects them alike. The time reported for this benchmark is their sum; the counter is what
    // to read.
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ReadFloor(archive, out);
        const auto t1 = std::chrono::steady_clock::now();
        ReadThroughFileSystem(*fs, archive, out);
        const auto t2 = std::chrono::steady_clock::now();
        floorSeconds += std::chrono::duration<double>(t1 - t0).count();
        fsSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // A ratio of the summed times, not a mean of ratios: 0.100 s for the floor and 0.105 s for the
    // file system give 1.05. The test avoids a division by zero.
    state.counters["ratio"] = floorSeconds > 0 ? fsSeconds / floorSeconds : 0;
    state.counters["MB"] = static_cast<double>(archive.totalBytes) / (1 << 20);
}


// Lookup of 10,000 names in a mounted archive (binary search over the sorted
// member table), against a hash map of the same names.
struct LookupArchive {
    testsupport::TempDir dir;
    std::vector<std::string> names;
    boost::intrusive_ptr<zorvex::io::CFileSystem> fs;
};

// Built on the first call and never replaced, so the returned reference stays valid for the rest
// of the run.
LookupArchive& SharedLookup() {
    static std::unique_ptr<LookupArchive> shared;
    if (!shared) {
        shared = std::make_unique<LookupArchive>();
        testsupport::ZipWriter writer;
        for (int i = 0; i < 10000; ++i) {
            // The factor keeps the numbers distinct, so no name occurs twice, and consecutive
            // names fall in different folders: i = 38 gives Folder1/Name_300922.tga. The largest
            // product, 9999 * 7919, still fits an int.
            shared->names.push_back("Folder" + std::to_string(i % 37) + "/Name_" + std::to_string(i * 7919) + ".tga");
            writer.addStored(shared->names.back(), "x");
        }
        // The archive must be written out before it is mounted below.
        writer.writeTo(shared->dir.file("names.zip"));
        shared->fs = new zorvex::io::CFileSystem();
        shared->fs->addZipFileArchive(shared->dir.file("names.zip").c_str(), true, true, 1);
    }
    return *shared;
}

void BM_ExistFile10000Names(benchmark::State& state) {
    LookupArchive& lookup = SharedLookup();
    for (auto _ : state)
        for (const std::string& name : lookup.names) benchmark::DoNotOptimize(lookup.fs->existFile(name.c_str()));
    // One iteration looks up all names, so the item rate is lookups per second. Every name is
    // present; misses are not measured.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lookup.names.size()));
}
BENCHMARK(BM_ExistFile10000Names)->Unit(benchmark::kMillisecond);

// Adds the cost of making and releasing a file object to the lookup; no content is read.
void BM_OpenFile10000Names(benchmark::State& state) {
    LookupArchive& lookup = SharedLookup();
    for (auto _ : state)
        for (const std::string& name : lookup.names) lookup.fs->createAndOpenFile(name.c_str())->drop();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lookup.names.size()));
}
BENCHMARK(BM_OpenFile10000Names)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The size comes from the environment at run time, so the zip benchmarks are registered here
    // and not by the macro used for the lookups.
    const std::int64_t megabytes = ConfiguredMegabytes();
    benchmark::RegisterBenchmark("BM_ZipFloorFromMemory", BM_ZipFloorFromMemory)->Arg(megabytes)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ZipThroughFileSystem", BM_ZipThroughFileSystem)->Arg(megabytes)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ZipFileSystemOverFloor", BM_ZipFileSystemOverFloor)
        ->Arg(megabytes)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; anything left, such as a mistyped flag,
    // ends the program with 1 before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
