// The door reads the whole data file once on every run, looking the caller
// up and today's birthdays in the same pass; the editor browses it record
// by record. All should go at the speed of reading the file, not of a
// system call per record.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/birthday_file.h"

namespace natal {
namespace {

// A file of `count` records, made once per size for the whole run.
const std::string& DataFile(std::int64_t count) {
  // Removed again when the run ends.
  static const struct TempDir {
    TempDir() {
      path = (std::filesystem::temp_directory_path() / "natal-bench-XXXXXX").string();
      if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    }
    ~TempDir() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::string path;
  } dir;
  static std::map<std::int64_t, std::string> files;
  auto [it, added] = files.try_emplace(count, dir.path + "/n" + std::to_string(count) + ".dat");
  if (!added) return it->second;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * kBirthdayRecordSize);
  for (std::int64_t i = 0; i < count; ++i) {
    BirthdayRecord record;
    record.set_name("User Number " + std::to_string(i));
    record.day = static_cast<std::int8_t>(1 + i % 28);
    record.month = static_cast<std::int8_t>(1 + i % 12);
    record.year = static_cast<std::int8_t>(i % 100);
    record.ToBytes(std::span<std::uint8_t, kBirthdayRecordSize>(
        bytes.data() + static_cast<std::size_t>(i) * kBirthdayRecordSize, kBirthdayRecordSize));
  }
  std::FILE* out = std::fopen(it->second.c_str(), "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0) {
    throw std::runtime_error("cannot write " + it->second);
  }
  std::printf("data file of %lld records: %s\n", static_cast<long long>(count), it->second.c_str());
  return it->second;
}

void OpenFor(benchmark::State& state, BirthdayFile& file) {
  if (!file.OpenExisting(DataFile(state.range(0)))) state.SkipWithError("cannot open");
}

void SetThroughput(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * state.range(0) *
                          static_cast<std::int64_t>(kBirthdayRecordSize));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The birthday scan: Rewind, then ReadNext until AtEnd.
void BM_FullScan(benchmark::State& state) {
  BirthdayFile file;
  OpenFor(state, file);
  BirthdayRecord record;
  for (auto _ : state) {
    file.Rewind();
    int greeted = 0;
    while (!file.AtEnd()) {
      file.ReadNext(record);
      greeted += record.day == 21 && record.month == 12;
    }
    benchmark::DoNotOptimize(greeted);
  }
  SetThroughput(state);
}

// The lookup of a caller who is not on file reads every record.
void BM_FindMissingName(benchmark::State& state) {
  BirthdayFile file;
  OpenFor(state, file);
  for (auto _ : state) {
    file.Rewind();
    benchmark::DoNotOptimize(file.FindByName("Nobody Of That Name"));
  }
  SetThroughput(state);
}

// The door's one pass: every record in place, the caller's name and
// today's date looked at in each.
void BM_DoorPass(benchmark::State& state) {
  BirthdayFile file;
  OpenFor(state, file);
  for (auto _ : state) {
    file.Rewind();
    int matches = 0;
    file.ScanToEnd([&](std::int64_t, BirthdayRecordView record) {
      matches += record.name() == "Nobody Of That Name";
      matches += record.day() == 21 && record.month() == 12;
    });
    benchmark::DoNotOptimize(matches);
  }
  SetThroughput(state);
}

BENCHMARK(BM_DoorPass)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullScan)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindMissingName)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace natal

BENCHMARK_MAIN();
