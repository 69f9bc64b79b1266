// The least-squares orientation matrix over a full list of 60 centred reflections (alpha-glycine,
// the peer table of the tests): the command as typed, with its console lines, user log and two
// MAT file rewrites, and the refinement alone without console lines (its one MAT rewrite kept).
// Each rewrite of the MAT file is flushed to disk: the data directory is a fresh directory under
// the temporary directory (TMPDIR), whose file system decides what the flush costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/file_names.h"
#include "core/instrument.h"
#include "core/reflection_list.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/lsq.h"
#include "kit/kit.h"
#include "kit/tty/tty_backend.h"

namespace {

namespace fs = std::filesystem;

// A terminal backend whose console goes nowhere, and a data directory with a MAT file in use.
class Session {
  public:
    Session() : dir_(fs::temp_directory_path() / ("dravix-lsq-bench-" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
        std::ofstream(dir_ / "BENCH.mat") << "\n";
        backend_ = std::make_unique<kit::tty::TtyBackend>(in_, out_, err_, false);
        kit::use_backend(backend_.get());
        const std::string d = dir_.string() + "/";
        core::FILE_NAMES.PROGDIR = d;
        core::FILE_NAMES.LPROGDIR = static_cast<int>(d.size());
        core::FILE_NAMES.DATADIR = d;
        core::FILE_NAMES.LDATADIR = static_cast<int>(d.size());
        core::FILE_NAMES.MATNAME = "BENCH";
        core::FILE_NAMES.LMAT = 5;
        core::FILE_NAMES.MATOPEN = 1;
        core::SENSE = {1.0F, 1.0F, 1.0F, 1.0F};
        load_list();
    }
    ~Session() {
        kit::use_backend(nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // Drops the console text written so far.
    void clear_console() { out_.str({}); }

  private:
    // The 60 reflections of the glycine table, all used.
    static void load_list() {
        std::ifstream table(DRAVIX_SOURCE_DIR "/tests/fixtures/lsq/glycine.txt");
        auto& list = core::REFLECTION_LIST;
        list.NREF = 0;
        for (std::string line; std::getline(table, line);) {
            std::istringstream words(line);
            std::string label;
            words >> label;
            float v[7] = {};
            for (float& x : v) {
                std::string w;
                words >> w;
                std::from_chars(w.data(), w.data() + w.size(), x);
            }
            if (label == "wave") core::WAVEL.WAVE = v[0];
            if (label != "refl") continue;
            const auto n = static_cast<std::size_t>(list.NREF++);
            for (int k = 1; k <= 3; ++k) list.HKL[n](k) = v[k - 1];
            for (int k = 1; k <= 4; ++k) list.ANG[n](k) = v[k + 2];
            list.USE[n] = 1;
        }
        core::WAVEL.NWAVE = 1;
    }

    fs::path dir_;
    std::istringstream in_;
    std::ostringstream out_;
    std::ostringstream err_;
    std::unique_ptr<kit::tty::TtyBackend> backend_;
};

void BM_LsqCommand60(benchmark::State& state) {
    Session session;
    for (auto _ : state) {
        crystal::lsq_command();
        session.clear_console();
    }
    benchmark::DoNotOptimize(crystal::CRYSTAL_BLOCK.CELLESD);
}
BENCHMARK(BM_LsqCommand60)->Unit(benchmark::kMillisecond);

void BM_LsqSilent60(benchmark::State& state) {
    Session session;
    for (auto _ : state) crystal::LSQ(crystal::LSQ_SILENT);
    benchmark::DoNotOptimize(crystal::CRYSTAL_BLOCK.CELLESD);
}
BENCHMARK(BM_LsqSilent60)->Unit(benchmark::kMillisecond);

}  // namespace
