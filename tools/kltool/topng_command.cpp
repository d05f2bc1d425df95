// topng: a picture or clip file drawn by the interpreter itself on a virtual PC (the file is
// loaded with pload, its palette shown and the image put at the bottom-left corner of the
// mode's screen), then the screen's pixels under the image written as a PNG. An image larger
// than the screen gives the part the screen shows.
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <system_error>
#include <vector>

#include "library/library_format.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/video/frame.h"
#include "pc/video/video_system.h"
#include "picture_tools.h"
#include "png_pixels.h"
#include "startup/run_interpreter.h"
#include "video/mode_table.h"

namespace kltool {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// A folder of its own for the run, removed with it.
class RunFolder {
 public:
  RunFolder() {
    // made by mkdtemp: a new folder of an unguessable name that only this user can enter
    std::string pattern = (fs::temp_directory_path() / "kltool_topng_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  bool made() const { return !path_.empty(); }
  ~RunFolder() {
    std::error_code ec;
    if (made()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int Topng(const TopngArgs& args, std::ostream& err) {
  const std::vector<uint8_t> file = ReadAll(args.in);
  if (file.size() < 12) {
    err << "kltool: " << args.in.string() << ": too short for a picture or clip\n";
    return 1;
  }
  // the size is at the same place in both formats; a picture names its mode
  const uint16_t xsize = Le16(file, 2), ysize = Le16(file, 4);
  std::string mode = args.mode;
  const bool picture = file[0] == 0x34 && file[1] == 0x12 &&
                       (file[11] == 0xFF || (file[11] >= '0' && file[11] <= '9'));
  if (mode.empty() && picture && file.size() > 12) {
    mode = std::string(1, static_cast<char>(file[12]));
    if (file[11] != 0xFF) mode += static_cast<char>(file[11]);
  }
  const kesto::ModeRecord* record =
      mode.empty() || mode.size() > 2 ? nullptr : kesto::FindMode(kesto::ModeNameOf(mode));
  if (record == nullptr || kesto::IsTextMode(record->name) || record->height == 0) {
    err << "kltool: " << args.in.string()
        << ": give the graphics mode to draw it in with --mode=M\n";
    return 1;
  }
  RunFolder folder;
  const std::string script =
      "video " + mode + "\r\npload topng.pic\r\npalette p0\r\nputup 0 0 p0\r\n";
  const kesto::LibraryMember members[] = {
      {"topng.txt", std::vector<uint8_t>(script.begin(), script.end())}};
  const kesto::BuiltLibrary library = kesto::BuildLibrary(members, kesto::LibraryLayout{});
  if (!folder.made() || !library.error.empty() ||
      !WriteFile(folder.path() / "topng.kl", library.bytes) ||
      !WriteFile(folder.path() / "topng.pic", file)) {
    err << "kltool: cannot prepare the run in " << folder.path().string() << "\n";
    return 1;
  }
  pc::Machine machine;
  machine.dos().MapDrive('C', folder.path());
  std::string messages;
  machine.dos().SetConsoleSink([&messages](int handle, std::string_view text) {
    if (handle == 2) messages += text;
  });
  kesto::InterpreterLaunch launch;
  launch.command_tail = " topng.kl topng /s /d /e";
  const int code = kesto::RunInterpreter(machine, launch);
  if (code != 0 || !messages.empty()) {
    while (!messages.empty() && (messages.back() == '\n' || messages.back() == '\r'))
      messages.pop_back();
    err << "kltool: " << args.in.string() << ": "
        << (messages.empty() ? "the interpreter failed" : messages) << "\n";
    return 1;
  }
  pc::video::Frame frame;
  machine.video().RenderFrame(frame);
  const uint32_t screen_w = record->width, screen_h = record->height;
  const uint32_t w = std::min<uint32_t>(xsize, screen_w), h = std::min<uint32_t>(ysize, screen_h);
  if (w == 0 || h == 0 || frame.width <= 0 || frame.height <= 0) {
    err << "kltool: " << args.in.string() << ": nothing to draw\n";
    return 1;
  }
  // the image sits at the bottom-left corner; the frame may scan each pixel out wider
  std::vector<uint8_t> rgb;
  rgb.reserve(size_t{w} * h * 3);
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t screen_y = screen_h - h + y;
    const size_t fy = size_t{screen_y} * static_cast<uint32_t>(frame.height) / screen_h;
    for (uint32_t x = 0; x < w; ++x) {
      const size_t fx = size_t{x} * static_cast<uint32_t>(frame.width) / screen_w;
      const uint32_t p = frame.rgba[fy * static_cast<size_t>(frame.width) + fx];
      rgb.push_back(static_cast<uint8_t>(p));
      rgb.push_back(static_cast<uint8_t>(p >> 8));
      rgb.push_back(static_cast<uint8_t>(p >> 16));
    }
  }
  std::string error;
  if (!WritePng(args.out, w, h, rgb, error)) {
    err << "kltool: " << args.out.string() << ": " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kltool
