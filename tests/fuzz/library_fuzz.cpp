// Fuzz target: the library reader through kltool list and extract on arbitrary library bytes.
// Extracting writes only 8.3 files into its folder, and nothing outside the box changes.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "../../tools/kltool/kltool_commands.h"
#include "fuzz_box.h"

using kesto::fuzz::Box;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Box* box = new Box();
  box->Reset();
  const std::filesystem::path library = box->dir() / "lib.kl";
  {
    std::ofstream out(library, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::ostringstream out, err;
  kltool::List(library, out, err);
  kltool::ExtractArgs args;
  args.library = library;
  args.dir = box->dir() / "x";
  kltool::Extract(args, err);
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(args.dir, ec)) {
    if (!e.is_regular_file() || e.path().parent_path() != args.dir ||
        e.path().filename().string().size() > 12) {
      std::fprintf(stderr, "fuzz: extract wrote %s\n", e.path().c_str());
      std::abort();
    }
  }
  box->CheckOutside();
  return 0;
}
