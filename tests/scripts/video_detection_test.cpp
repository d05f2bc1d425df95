// Display detection through kestort: for each machine profile (and the start-up options that
// govern the super-VGA tests) the two records the interpreter finds, as --debug=video prints
// them at start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../host/process_support.h"

namespace {

namespace fs = std::filesystem;
using host::test::ProcessResult;
using host::test::RunProcess;
using host::test::ToolPath;

// Each test gets its own freshly packed library: SetUp writes a one-line script and has kltool
// pack it, Records starts kestort on it once per table row and cuts the two records out of its
// stderr, and TearDown removes the directory. Rows of a test share the library but no process, so
// nothing detected in one run can carry over to the next.
class VideoDetectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test binaries running at the same time out of each other's directory.
    // Tests within one process reuse the same path, which works because TearDown empties it in
    // between.
    dir_ = fs::temp_directory_path() / ("kesto_detect_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The script only exits, since the records are printed at start. The stream is a temporary,
    // destroyed at the end of this statement, so the file is flushed and closed before kltool
    // reads it. Binary mode keeps the CR LF as written on every platform.
    std::ofstream(dir_ / "intro.txt", std::ios::binary) << "exit\r\n";
    const ProcessResult made =
        RunProcess({ToolPath("kltool").string(), "create", "show.kl", "intro.txt"}, dir_);
    // A fatal failure here makes gtest skip the test body but still call TearDown, so no case runs
    // against a library that was not built.
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The "adapter:" and "svga:" lines of a run, without the channel prefix.
  std::vector<std::string> Records(const std::vector<std::string>& host,
                                   const std::vector<std::string>& options) {
    // Profile arguments go before the library name and start-up options after it. The row "ET4000
    // with vesa", for example, runs: kestort --headless --max-time=20 --debug=video
    // --machine=et4000 show /vesa.
    std::vector<std::string> argv = {ToolPath("kestort").string(), "--headless", "--max-time=20",
                                     "--debug=video"};
    argv.insert(argv.end(), host.begin(), host.end());
    argv.push_back("show");
    argv.insert(argv.end(), options.begin(), options.end());
    const ProcessResult run = RunProcess(argv, dir_);
    // This has to be EXPECT: the ASSERT macros return without a value, which does not compile in a
    // function returning a vector. After a failed run the caller still gets whatever records were
    // printed, and its own size check decides whether to go on.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> records;
    std::istringstream lines(run.err);
    // Records are kept in the order of the output lines, and the callers rely on that: index 0
    // must be the adapter record and index 1 the svga one. getline removes only the LF, so a CR
    // before it would stay in the record and break the exact comparison.
    for (std::string line; std::getline(lines, line);) {
      for (const char* kind : {"adapter: ", "svga: "}) {
        const size_t at = line.find(kind);
        // Cutting at the keyword drops whatever stands before it but keeps the keyword itself, so
        // expected strings have to begin with "adapter: " or "svga: ".
        if (at != std::string::npos) records.push_back(line.substr(at));
      }
    }
    return records;
  }

  fs::path dir_;
};

// Expected for the VGA-class profiles in both tests. The two literals are joined into one string,
// so the space that ends the first one is needed.
constexpr const char* kVgaAdapter =
    "adapter: has_color ega_color ega_enhanced analog ps2_bios no_snow status_port=3DAh "
    "retrace_mask=08h";
// The record when no super-VGA is identified, with "-" in place of a chipset name. Its 256 KB is
// not a measurement: the CGA, MDA and 64 KB EGA rows expect the same figure.
constexpr const char* kPlainSvga =
    "svga: - memory_kb=256 granularity_kb=64 hicolor_dac=0 bank=none";

TEST_F(VideoDetectionTest, EachProfileGivesItsRecords) {
  // The rows are filled by position, and host and options have the same type, so swapping them
  // still compiles and merely puts the arguments on the wrong side of the library name. In the
  // adapter strings the port follows the active display: rows with mono_active expect 3BAh, while
  // the dual row has has_mono without mono_active and expects 3DAh.
  const struct {
    const char* name;
    std::vector<std::string> host, options;
    std::string adapter, svga;
  } cases[] = {
      {"svga: VBE with 4 MB",
       {},
       {},
       kVgaAdapter,
       "svga: vbe memory_kb=4096 granularity_kb=64 hicolor_dac=0 bank=vbe"},
      {"svga with nosvga: nothing found", {}, {"/nosvga"}, kVgaAdapter, kPlainSvga},
      {"svga with vesa: VBE only",
       {},
       {"/vesa"},
       kVgaAdapter,
       "svga: vbe memory_kb=4096 granularity_kb=64 hicolor_dac=0 bank=vbe"},
      {"plain VGA", {"--machine=vga"}, {}, kVgaAdapter, kPlainSvga},
      {"ET4000 with its HiColor DAC",
       {"--machine=et4000"},
       {},
       kVgaAdapter,
       "svga: tseng et4000 memory_kb=1024 granularity_kb=64 hicolor_dac=3 bank=et4000"},
      {"ET4000 with vesa: no chipset test runs",
       {"--machine=et4000"},
       {"/vesa"},
       kVgaAdapter,
       kPlainSvga},
      // The cards before the EGA: memory and CRTC tests, ROM texts, the model byte, the
      // monochrome status port and the equipment word decide.
      {"CGA",
       {"--machine=cga"},
       {},
       "adapter: has_color status_port=3DAh retrace_mask=08h",
       kPlainSvga},
      {"MDA: no retrace to wait for",
       {"--machine=mda"},
       {},
       "adapter: has_mono mono_active status_port=3BAh retrace_mask=00h",
       kPlainSvga},
      {"Hercules: vertical sync toggles bit 7",
       {"--machine=hercules"},
       {},
       "adapter: has_mono hercules mono_active status_port=3BAh retrace_mask=80h",
       kPlainSvga},
      {"InColor: status bits 4-6 are 101b",
       {"--machine=incolor"},
       {},
       "adapter: has_mono hercules incolor mono_active status_port=3BAh retrace_mask=80h",
       kPlainSvga},
      {"CGA and MDA, the colour display active",
       {"--machine=dual"},
       {},
       "adapter: has_color has_mono status_port=3DAh retrace_mask=08h",
       kPlainSvga},
      {"PCjr: model byte FDh",
       {"--machine=pcjr"},
       {},
       "adapter: has_color pcjr status_port=3DAh retrace_mask=08h",
       kPlainSvga},
      {"Tandy: its name in the system ROM",
       {"--machine=tandy"},
       {},
       "adapter: has_color tandy status_port=3DAh retrace_mask=08h",
       kPlainSvga},
      {"AT&T 6300: a CGA to the probes",
       {"--machine=att"},
       {},
       "adapter: has_color status_port=3DAh retrace_mask=08h",
       kPlainSvga},
      {"Toshiba: T and four digits at FE00:0000",
       {"--machine=toshiba"},
       {},
       "adapter: has_color toshiba status_port=3DAh retrace_mask=08h",
       kPlainSvga},
      {"EGA with an enhanced colour display",
       {"--machine=ega"},
       {},
       "adapter: has_color ega_color ega_enhanced no_snow status_port=3DAh retrace_mask=08h",
       kPlainSvga},
      {"EGA with 64 KB",
       {"--machine=ega64k"},
       {},
       "adapter: has_color ega_color ega_64k ega_enhanced no_snow status_port=3DAh "
       "retrace_mask=08h",
       kPlainSvga},
      {"EGA with a colour display: switch setting 7, not enhanced",
       {"--machine=egacolor"},
       {},
       "adapter: has_color ega_color no_snow status_port=3DAh retrace_mask=08h",
       kPlainSvga},
      {"EGA with a monochrome display: no retrace bit, no Hercules",
       {"--machine=egamono"},
       {},
       "adapter: has_mono ega_mono mono_active status_port=3BAh retrace_mask=00h",
       kPlainSvga},
      {"MCGA: a PS/2 BIOS with mode 13h and an analog display, no EGA modes",
       {"--machine=mcga"},
       {},
       "adapter: has_color analog ps2_bios status_port=3DAh retrace_mask=08h",
       kPlainSvga},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> records = Records(c.host, c.options);
    // Must be fatal, because the next lines index both records. It also ends the test, so rows
    // after the failing one are not run.
    ASSERT_EQ(records.size(), 2u) << c.name;
    EXPECT_EQ(records[0], c.adapter) << c.name;
    EXPECT_EQ(records[1], c.svga) << c.name;
  }
}

// The chipset cards: each is found as itself, with the memory it reports and the granularity
// of its banks; --vram changes what the card reports; vesa skips the chipset tests and nosvga
// every test.
TEST_F(VideoDetectionTest, EachChipsetCardGivesItsRecords) {
  // Here svga holds only the text after "svga: ". Rows with --vram expect exactly that figure as
  // memory_kb with the card's granularity unchanged: trident8900 goes from 1024 to 768 and stays
  // at 64. Rows without --machine use the default profile, which answers as vbe.
  const struct {
    std::vector<std::string> host, options;
    std::string svga;
  } cases[] = {
      {{"--machine=ati"}, {}, "ati memory_kb=1024 granularity_kb=64 hicolor_dac=0 bank=ati"},
      {{"--machine=ati", "--vram=256"},
       {},
       "ati memory_kb=256 granularity_kb=64 hicolor_dac=0 bank=ati"},
      {{"--machine=everex"},
       {},
       "everex memory_kb=256 granularity_kb=64 hicolor_dac=0 bank=everex"},
      {{"--machine=everex", "--vram=512"},
       {},
       "everex memory_kb=512 granularity_kb=64 hicolor_dac=0 bank=everex"},
      {{"--machine=compaq"}, {}, "compaq memory_kb=512 granularity_kb=4 hicolor_dac=0 bank=compaq"},
      {{"--machine=ncr"}, {}, "ncr memory_kb=512 granularity_kb=16 hicolor_dac=0 bank=ncr"},
      {{"--machine=trident"},
       {},
       "trident memory_kb=512 granularity_kb=64 hicolor_dac=0 bank=trident"},
      {{"--machine=trident8900"},
       {},
       "trident trident_8900 memory_kb=1024 granularity_kb=64 hicolor_dac=0 bank=trident"},
      {{"--machine=trident8900", "--vram=768"},
       {},
       "trident trident_8900 memory_kb=768 granularity_kb=64 hicolor_dac=0 bank=trident"},
      {{"--machine=video7"},
       {},
       "video7 memory_kb=1024 granularity_kb=64 hicolor_dac=0 bank=video7"},
      {{"--machine=video7", "--vram=512"},
       {},
       "video7 memory_kb=512 granularity_kb=64 hicolor_dac=0 bank=video7"},
      {{"--machine=genoa"}, {}, "genoa memory_kb=512 granularity_kb=64 hicolor_dac=0 bank=genoa"},
      {{"--machine=cirrusold"},
       {},
       "cirrus_old memory_kb=256 granularity_kb=64 hicolor_dac=0 bank=none"},
      {{"--machine=paradise"},
       {},
       "paradise memory_kb=512 granularity_kb=4 hicolor_dac=0 bank=paradise"},
      {{"--machine=paradise", "--vram=1024"},
       {},
       "paradise memory_kb=1024 granularity_kb=4 hicolor_dac=0 bank=paradise"},
      {{"--machine=chips"}, {}, "chips memory_kb=512 granularity_kb=16 hicolor_dac=0 bank=chips"},
      {{"--machine=chips", "--vram=256"},
       {},
       "chips memory_kb=256 granularity_kb=16 hicolor_dac=0 bank=chips"},
      {{"--machine=et3000"}, {}, "tseng memory_kb=512 granularity_kb=64 hicolor_dac=0 bank=et3000"},
      {{"--machine=et3000", "--vram=256"},
       {},
       "tseng memory_kb=256 granularity_kb=64 hicolor_dac=0 bank=et3000"},
      {{"--machine=et4000", "--vram=512"},
       {},
       "tseng et4000 memory_kb=512 granularity_kb=64 hicolor_dac=3 bank=et4000"},
      {{"--machine=aheada"},
       {},
       "ahead_a memory_kb=512 granularity_kb=64 hicolor_dac=0 bank=ahead_a"},
      {{"--machine=aheadb"},
       {},
       "ahead_b memory_kb=512 granularity_kb=64 hicolor_dac=0 bank=ahead_b"},
      {{"--machine=cirrus"},
       {},
       "cirrus memory_kb=1024 granularity_kb=4 hicolor_dac=0 bank=cirrus"},
      {{"--machine=cirrus", "--vram=2048"},
       {},
       "cirrus memory_kb=2048 granularity_kb=4 hicolor_dac=0 bank=cirrus"},
      {{"--machine=oak"}, {}, "oak memory_kb=1024 granularity_kb=64 hicolor_dac=0 bank=oak"},
      {{"--machine=oak", "--vram=512"},
       {},
       "oak memory_kb=512 granularity_kb=64 hicolor_dac=0 bank=oak"},
      {{"--machine=oak"}, {"/vesa"}, "- memory_kb=256 granularity_kb=64 hicolor_dac=0 bank=none"},
      {{"--machine=cirrus"},
       {"/nosvga"},
       "- memory_kb=256 granularity_kb=64 hicolor_dac=0 bank=none"},
      // The VESA BIOS lists only the modes that fit: the largest gives the memory.
      {{"--vram=256"}, {}, "vbe memory_kb=256 granularity_kb=64 hicolor_dac=0 bank=vbe"},
      {{"--vram=512"}, {}, "vbe memory_kb=512 granularity_kb=64 hicolor_dac=0 bank=vbe"},
      {{"--vram=1024"}, {}, "vbe memory_kb=1024 granularity_kb=64 hicolor_dac=0 bank=vbe"},
      {{"--vram=2048"}, {}, "vbe memory_kb=2048 granularity_kb=64 hicolor_dac=0 bank=vbe"},
  };
  for (const auto& c : cases) {
    // These rows have no name column, so the arguments themselves label a failure, for example
    // "--machine=oak /vesa ".
    std::string name;
    for (const std::string& w : c.host) name += w + " ";
    for (const std::string& w : c.options) name += w + " ";
    const std::vector<std::string> records = Records(c.host, c.options);
    ASSERT_EQ(records.size(), 2u) << name;
    // The adapter record is the same for every row, including those with /vesa and /nosvga: these
    // options and --vram may change only the svga record.
    EXPECT_EQ(records[0], kVgaAdapter) << name;
    EXPECT_EQ(records[1], "svga: " + c.svga) << name;
  }
}

}  // namespace
