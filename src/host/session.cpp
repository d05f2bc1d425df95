// The host hooks of a run: poll-point work, real-time sleeping, and the captures at the end.
#include "host/session.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <stdlib.h>
#include <unistd.h>

#include "host/png_writer.h"
#include "host/sdl_audio.h"
#include "host/sdl_window.h"
#include "host/stop_signals.h"
#include "host/text_dump.h"
#include "pc/debug_log.h"
#include "pc/dos/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/mouse.h"
#include "pc/pit.h"
#include "pc/video/video_system.h"

namespace host {
namespace {

// Carries the host side of a machine's run. Start opens the outputs the plan asks for and ends by
// starting the watchdog; after that OnPoll and SleepUntil do the work, NextEventTicks reports when
// the host next needs attention, and Finish writes what is left. A run is stopped by throwing a
// pc::MachineStop out of a poll or a sleep. The display's change serial links screenshots,
// recording and window: they share one rendered frame, drawn again only when that serial moves.
// Emulated time is counted in ticks and host time in nanoseconds or clock points, so the two must
// be converted, not mixed.
constexpr int64_t kWindowServiceNs = 16'000'000;            // present and read input at ~60 Hz
constexpr uint64_t kRecordIntervalTicks = pc::kPitHz / 50;  // at most 50 recorded frames/s
constexpr uint64_t kWavChunkTicks = pc::kPitHz;             // render the WAV a second at a time
constexpr uint64_t kWavMarginTicks = pc::kPitHz / 10;       // ... staying this far behind
constexpr uint64_t kLastFrameTicks = pc::kPitHz;            // a recording's last picture: 1 s
constexpr uint32_t kProgressPolls = 4096;                   // poll points between clock reads
constexpr int64_t kProgressAfterNs = 2'000'000'000;         // runs this long show progress
constexpr int64_t kProgressEveryNs = 250'000'000;           // ... updated this often

int64_t HostNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Picks the recorder by the last four characters, ignoring case: "run.GIF" is a GIF, any other
// name goes to ffmpeg. An empty path gives false too, so false alone does not mean a video is
// recorded. The cast to unsigned char is needed because std::tolower is undefined for negative
// values other than EOF.
bool EndsWithGif(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".gif";
}

std::string Seconds(uint64_t ticks) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", pc::Clock::ToSeconds(ticks));
  return text;
}

pc::MachineStop Stop(int exit_code, std::string message) {
  pc::MachineStop stop;
  stop.exit_code = exit_code;
  stop.message = std::move(message);
  return stop;
}

}  // namespace

// input_ is copied out of plan_, not out of the moved-from parameter. This relies on plan_ being
// declared before input_ in the class, since members are initialised in declaration order.
Session::Session(RunPlan plan, std::string tool)
    : plan_(std::move(plan)),
      tool_(std::move(tool)),
      input_(plan_.input.begin(), plan_.input.end()) {}

// Defined here because the header only forward-declares SdlWindow and SdlAudio, and destroying a
// unique_ptr needs the complete type.
Session::~Session() = default;

void Session::Warn(const std::string& message) {
  ClearProgress();
  std::fprintf(stderr, "%s: %s\n", tool_.c_str(), message.c_str());
}

void Session::ClearProgress() {
  if (!progress_shown_) return;
  // Back to the first column, then erase to the end of the line.
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progress_shown_ = false;
}

// Sleeping calls skip the poll counter, as they come at most a few times a second. The first line
// appears after 2 s of host time, later ones at least 250 ms apart.
void Session::ShowProgress(pc::Machine& machine, bool sleeping) {
  // The host clock is read every few thousand poll points only (and whenever the run sleeps).
  if (!progress_wanted_ || (!sleeping && ++polls_ % kProgressPolls != 0)) return;
  const int64_t ns = HostNs();
  if (ns < started_ns_ + kProgressAfterNs || ns < next_progress_ns_) return;
  next_progress_ns_ = ns + kProgressEveryNs;
  std::string line = tool_ + ": " + Seconds(machine.clock().now()) + " s of " +
                     (plan_.clock_mode == pc::ClockMode::kVirtual ? "virtual" : "real") + " time";
  if (!plan_.record.empty()) line += ", " + std::to_string(frames_recorded_) + " frames recorded";
  // No newline is written, so the next update overwrites this line; the erase at the end removes
  // the tail of a longer earlier one.
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  progress_shown_ = true;
}

bool Session::Start(pc::Machine& machine, std::string& error) {
  machine_ = &machine;
  started_ns_ = HostNs();
  // With stderr redirected to a file or pipe there is no progress line, and so no control codes in
  // it.
  progress_wanted_ = !plan_.window && ::isatty(STDERR_FILENO) == 1;
  if (progress_wanted_) {
    // What the program prints goes where it always goes, after the progress line is gone.
    machine.dos().SetConsoleSink([this](int stream, std::string_view text) {
      ClearProgress();
      std::FILE* out = stream == 2 ? stderr : stdout;
      std::fwrite(text.data(), 1, text.size(), out);
      std::fflush(out);
    });
  }
  if (plan_.window) {
    window_ = std::make_unique<SdlWindow>();
    SdlWindow::Setup setup;
    setup.title = plan_.title.empty() ? "Kesto" : plan_.title + " - Kesto";
    setup.scale = plan_.scale;
    setup.fullscreen = plan_.fullscreen;
    // The window is given the unshaped frame, so its proportions are settled here, with 4:3 as the
    // default.
    setup.square_pixels = plan_.aspect.value_or(Aspect::kFourThree) == Aspect::kNative;
    if (!window_->Open(setup, error)) {
      window_.reset();
      error = "option --window: " + error;
      return false;
    }
    window_->SetPointerHidden(machine.mouse() != nullptr);
    // Live sound is lined up with the host time of tick 0, so it is opened for the real-time clock
    // only. Failing to open it costs just the sound, while a window that fails to open makes Start
    // fail.
    if (plan_.clock_mode == pc::ClockMode::kReal) {
      audio_ = std::make_unique<SdlAudio>();
      std::string why;
      if (!audio_->Open(machine.clock().HostTimeOf(0), why)) {
        Warn(why + "; playing without sound");
        audio_.reset();
      }
    }
  }
  if (!plan_.record.empty()) {
    recording_ = EndsWithGif(plan_.record) ? gif_.Open(plan_.record, error)
                                           : ffmpeg_.Open(plan_.record, error);
    if (!recording_) return false;
  }
  // An MP4 recording carries the sound: the --audio file, or one of its own next to it.
  std::string wav_path = plan_.audio;
  if (wav_path.empty() && recording_ && !EndsWithGif(plan_.record)) {
    std::string pattern = plan_.record + ".XXXXXX.wav";
    // mkstemps fills in the six X's in place and keeps the last 4 characters, ".wav", so "out.mp4"
    // gets a neighbour such as "out.mp4.a1B2c3.wav". It creates the file as well, which reserves
    // the name; the descriptor is not needed because wav_ opens the path itself.
    int fd = ::mkstemps(pattern.data(), 4);
    if (fd >= 0) {
      ::close(fd);
      wav_path = pattern;
    } else {
      Warn(plan_.record + ": no room for its sound track; the video has none");
    }
  }
  if (!wav_path.empty()) {
    if (!wav_.Open(wav_path, kAudioRateHz, error)) return false;
    wav_synth_ = std::make_unique<SpeakerSynth>(kAudioRateHz);
    // Sound is not muxed into a GIF, so its WAV stays a separate file. Finish deletes the file
    // named here only when --audio was not given.
    if (!EndsWithGif(plan_.record)) mux_wav_ = wav_path;
  }
  // The time limit holds in host time too, however slowly the emulated code runs.
  std::optional<Watchdog::Clock::duration> limit;
  if (plan_.max_ticks)
    limit = std::chrono::duration_cast<Watchdog::Clock::duration>(
        std::chrono::duration<double>(pc::Clock::ToSeconds(*plan_.max_ticks)));
  watchdog_.Start(machine, limit, tool_);
  return true;
}

// --- poll points ---------------------------------------------------------------------------

void Session::OnPoll(pc::Machine& machine) {
  // The stop check comes first, and its throw skips the rest of the poll. A screenshot due at the
  // very tick of the time limit is not lost: Finish still takes those whose time is not after the
  // end.
  CheckStop(machine);
  TakeAudio(machine, false);
  DeliverInput(machine);
  TakeScreenshots(machine);
  if (recording_) Record(machine);
  if (window_ && HostNs() >= next_service_ns_) ServiceWindow(machine, 0);
  ShowProgress(machine, false);
}

void Session::CheckStop(pc::Machine& machine) {
  // 128 plus the signal number is the shell's convention: SIGINT (2) gives 130, SIGTERM (15) gives
  // 143. The 124 below is what the timeout command returns.
  if (int signal = PendingStopSignal())
    throw Stop(128 + signal, tool_ + ": stopped by " + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
  if (plan_.max_ticks && machine.clock().now() >= *plan_.max_ticks) {
    throw Stop(124, tool_ + ": stopped at the time limit (--max-time), after " +
                        Seconds(*plan_.max_ticks) + " s of " +
                        (plan_.clock_mode == pc::ClockMode::kVirtual ? "virtual" : "real") +
                        " time");
  }
  // Reading max_ticks here relies on Start, which hands the watchdog a limit only when max_ticks
  // is set.
  if (watchdog_.expired()) {
    throw Stop(124, tool_ + ": stopped at the time limit (--max-time), after " +
                        Seconds(*plan_.max_ticks) + " s of host time");
  }
}

uint64_t Session::NextEventTicks() {
  uint64_t next = pc::kNever;
  uint64_t now = machine_ ? machine_->clock().now() : 0;
  if (!input_.empty()) {
    const InputEvent& e = input_.front();
    // A due key the keyboard cannot take yet adds no event: answering "now" for it would wake the
    // host again and again with nothing to deliver. With now at 800, a mouse event due at 500
    // gives 800, while a blocked key leaves next at kNever for the other sources to lower.
    if (e.at_ticks > now) {
      next = e.at_ticks;
    } else if (e.kind != InputEvent::Kind::kKey || machine_->keyboard().ReadyForKey()) {
      next = now;  // due and deliverable at the next poll
    }
  }
  if (next_screenshot_ < plan_.screenshots.size() && plan_.screenshots[next_screenshot_].at_ticks)
    next = std::min(next, *plan_.screenshots[next_screenshot_].at_ticks);
  // Without this wake-up, a change that Record held back would stay out of the recording until
  // some later poll or the end.
  if (record_change_waiting_) next = std::min(next, last_record_ticks_ + kRecordIntervalTicks);
  // Blinking raises no machine events; whoever shows or records the picture wakes for it.
  if (machine_ && (window_ || recording_))
    next = std::min(next, machine_->video().NextBlinkTicks());
  if (plan_.max_ticks) next = std::min(next, *plan_.max_ticks);
  return next;
}

void Session::DeliverInput(pc::Machine& machine) {
  uint64_t now = machine.clock().now();
  // Events leave strictly in queue order. A key that has to wait also holds back the mouse events
  // behind it, so the script's sequence is kept.
  while (!input_.empty() && input_.front().at_ticks <= now) {
    const InputEvent& e = input_.front();
    switch (e.kind) {
      case InputEvent::Kind::kKey:
        // One key at a time: the next waits until the program has read this one.
        if (!machine.keyboard().ReadyForKey()) return;
        // One key may expand to several presses and releases, which are sent together; readiness
        // is asked once per key, not per scan event.
        for (const ScanEvent& s : ScanEventsFor(e.key)) {
          if (s.release) {
            machine.keyboard().ReleaseKey(s.scan, s.extended);
          } else {
            machine.keyboard().PressKey(s.scan, s.extended);
          }
        }
        break;
      case InputEvent::Kind::kMouseMove:
        MouseMove(machine, e.x, e.y);
        break;
      case InputEvent::Kind::kMousePress:
      case InputEvent::Kind::kMouseRelease:
        MouseButton(machine, e.button, e.kind == InputEvent::Kind::kMousePress);
        break;
    }
    // The reference e points into the queue, so the event is removed only after its last use. The
    // early return above leaves it queued for a later poll.
    input_.pop_front();
  }
}

// --- captures ------------------------------------------------------------------------------

const pc::video::Frame& Session::CurrentFrame(pc::Machine& machine) {
  uint64_t serial = machine.video().change_serial();
  // The valid flag covers the first call, when the serial could equal the initial 0 of
  // frame_serial_. Callers get a reference to the shared frame_, whose contents may change at the
  // next call.
  if (!frame_valid_ || serial != frame_serial_) {
    machine.video().RenderFrame(frame_);
    frame_serial_ = serial;
    frame_valid_ = true;
  }
  return frame_;
}

// The default shapes: pictures and GIFs keep the display's pixels, videos are 4:3.
Aspect Session::PngAspect() const {
  return plan_.aspect.value_or(Aspect::kNative);
}

Aspect Session::RecordAspect() const {
  return plan_.aspect.value_or(EndsWithGif(plan_.record) ? Aspect::kNative : Aspect::kFourThree);
}

const pc::video::Frame& Session::CaptureFrame(pc::Machine& machine, Aspect aspect) {
  const pc::video::Frame& frame = CurrentFrame(machine);
  if (aspect == Aspect::kNative) return frame;
  // CurrentFrame has just refreshed frame_serial_, so the comparison must come after it. The key
  // is the serial alone, without the aspect: that is enough while 4:3 is the one shape besides
  // native, and a third shape would need the aspect in it too.
  if (!shaped_valid_ || shaped_serial_ != frame_serial_) {
    ShapeFrame(frame, aspect, shaped_);
    shaped_serial_ = frame_serial_;
    shaped_valid_ = true;
  }
  return shaped_;
}

void Session::TakeScreenshots(pc::Machine& machine) {
  uint64_t now = machine.clock().now();
  while (next_screenshot_ < plan_.screenshots.size()) {
    const ScreenshotOption& shot = plan_.screenshots[next_screenshot_];
    // The list is sorted by time, so the first shot not yet due ends the search. One without a
    // time is left to Finish.
    if (!shot.at_ticks || *shot.at_ticks > now) return;
    std::string error;
    if (!WritePng(shot.path, CaptureFrame(machine, PngAspect()), error)) Warn(error);
    // Moves on even after a failed write, so a bad path warns once instead of at each poll.
    ++next_screenshot_;
  }
}

void Session::Record(pc::Machine& machine, bool force) {
  uint64_t serial = machine.video().change_serial();
  if (recorded_any_ && serial == recorded_serial_) {
    record_change_waiting_ = false;
    return;
  }
  uint64_t now = machine.clock().now();
  // If a frame was added at 100 ms and the display changes at 105 ms, only the waiting flag is
  // set. NextEventTicks then asks for a wake-up at 120 ms, and the frame added then shows the
  // latest state, with the changes in between merged.
  if (!force && recorded_any_ && now < last_record_ticks_ + kRecordIntervalTicks) {
    record_change_waiting_ = true;
    return;
  }
  const pc::video::Frame& frame = CaptureFrame(machine, RecordAspect());
  std::string error;
  // Start opens just one of the two recorders, so gif_ being open decides which gets the frame.
  bool ok = gif_.is_open() ? gif_.AddFrame(frame, now, error) : ffmpeg_.AddFrame(frame, now, error);
  if (!ok) {
    Warn(error);  // the recording ends; the run goes on
    recording_ = false;
  }
  recorded_serial_ = serial;
  recorded_any_ = true;
  ++frames_recorded_;
  last_record_ticks_ = now;
  record_change_waiting_ = false;
}

void Session::TakeAudio(pc::Machine& machine, bool final) {
  std::vector<pc::SpeakerSegment> segments = machine.pit().speaker().TakeSegments();
  for (const pc::SpeakerSegment& s : segments) {
    // Remembers whether the speaker did more than rest at level 0. FinishRecording uses this to
    // decide if a sound track nobody asked for goes into the video.
    if (s.kind == pc::SpeakerSegment::Kind::kPeriodic || s.level) speaker_used_ = true;
  }
  if (audio_) {
    audio_->SetClockOrigin(machine.clock().HostTimeOf(0));
    audio_->Add(segments);
    audio_->Service();
  }
  if (!wav_synth_) return;
  wav_synth_->Add(segments);
  uint64_t now = machine.clock().now();
  uint64_t rendered = wav_synth_->SampleStart(wav_synth_->next_sample());
  // With samples rendered up to 3.0 s, nothing happens until the clock reaches 4.1 s; then
  // rendering runs to 4.0 s. The margin leaves room for segments that arrive late, since the synth
  // moves a change that falls in rendered time forward. This return also keeps the subtraction
  // below from going under zero.
  if (!final && now < rendered + kWavChunkTicks + kWavMarginTicks) return;
  samples_.clear();
  wav_synth_->RenderUntil(final ? now : now - kWavMarginTicks, samples_);
  std::string error;
  if (!wav_.Write(samples_, error)) {
    Warn(error);
    // Dropping the synth ends WAV output for the rest of the run, so the warning comes once.
    // wav_ok_ keeps the incomplete track out of the video.
    wav_synth_.reset();
    wav_ok_ = false;
  }
}

// --- the window ----------------------------------------------------------------------------

void Session::HandleWindowEvent(pc::Machine& machine, const WindowEvent& event) {
  switch (event.kind) {
    case WindowEvent::Kind::kKey:
      if (event.key.release) {
        machine.keyboard().ReleaseKey(event.key.scan, event.key.extended);
      } else {
        machine.keyboard().PressKey(event.key.scan, event.key.extended);
      }
      break;
    case WindowEvent::Kind::kQuit:
      throw Stop(0, "");  // closing the window ends the run as an exit would
    case WindowEvent::Kind::kScreenshot:
      SaveWindowScreenshot(machine);
      break;
    case WindowEvent::Kind::kMouseMove:
      MouseMove(machine, event.x, event.y);
      break;
    case WindowEvent::Kind::kMouseMotion:
      // Relative motion carries no position; the frame's size is passed along to relate the
      // distances to the display.
      if (pc::MouseDriver* mouse = machine.mouse()) {
        const pc::video::Frame& frame = CurrentFrame(machine);
        mouse->MoveByDisplay(event.dx, event.dy, frame.width, frame.height);
      }
      break;
    case WindowEvent::Kind::kMouseButton:
      // An absolute click brings its own position, so the pointer is moved there before the button
      // changes. A relative one acts where the pointer already is.
      if (!event.relative) MouseMove(machine, event.x, event.y);
      MouseButton(machine, event.button, event.pressed);
      break;
  }
}

void Session::MouseMove(pc::Machine& machine, int x, int y) {
  pc::MouseDriver* mouse = machine.mouse();
  if (!mouse) {
    pc::DebugLog("host", "mouse input at %s s dropped: the machine has no mouse driver",
                 Seconds(machine.clock().now()).c_str());
    return;
  }
  // Positions are pixels of the display as shown; the driver scales them to its own screen
  // and clamps them to its ranges.
  const pc::video::Frame& frame = CurrentFrame(machine);
  mouse->MoveToDisplay(x, y, frame.width, frame.height);
}

void Session::MouseButton(pc::Machine& machine, int button, bool pressed) {
  pc::MouseDriver* mouse = machine.mouse();
  if (!mouse) {
    pc::DebugLog("host", "mouse input at %s s dropped: the machine has no mouse driver",
                 Seconds(machine.clock().now()).c_str());
    return;
  }
  mouse->SetButton(button, pressed);
}

void Session::SaveWindowScreenshot(pc::Machine& machine) {
  // Takes the first unused name in the working directory, so gaps are filled: with 000 and 002
  // present, the next is 001. One attempt is made, and a failed write does not go on to the next
  // number.
  for (int n = 0; n < 1000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "kesto%03d.png", n);
    std::error_code ec;
    if (std::filesystem::exists(name, ec)) continue;
    std::string error;
    if (WritePng(name, CaptureFrame(machine, PngAspect()), error)) {
      ++screenshots_saved_;
      Warn(std::string("screenshot saved as ") + name);
    } else {
      Warn(error);
    }
    return;
  }
  Warn("screenshot not saved: kesto000.png to kesto999.png exist already");
}

void Session::ServiceWindow(pc::Machine& machine, int wait_ms) {
  next_service_ns_ = HostNs() + kWindowServiceNs;
  // Only the first call may wait; the rest empty the queue without blocking.
  for (std::optional<WindowEvent> e = window_->NextEvent(wait_ms); e; e = window_->NextEvent(0))
    HandleWindowEvent(machine, *e);
  uint64_t serial = machine.video().change_serial();
  // The first picture is presented whatever its serial; after that only changes are.
  if (!presented_any_ || serial != presented_serial_) {
    window_->Present(CurrentFrame(machine));
    presented_serial_ = serial;
    presented_any_ = true;
  }
}

void Session::SleepUntil(pc::Machine& machine, uint64_t host_ticks) {
  TakeAudio(machine, false);  // a tone set just before the wait starts on time
  auto deadline = host_ticks == pc::kNever
                      ? std::chrono::steady_clock::now() + std::chrono::milliseconds(250)
                      : machine.clock().HostTimeOf(host_ticks);
  // Nothing on the display changes while the machine sleeps (the next change is one of the
  // events the deadline was chosen from), so the wait only ends early for input.
  for (;;) {
    CheckStop(machine);
    ShowProgress(machine, true);
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    // Rounding up matters: 0.4 ms left becomes a 1 ms wait, where rounding down to 0 would make
    // the loop spin until the deadline. With 3 s left the wait is cut to 250 ms.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    int wait_ms = int(std::clamp<int64_t>(left, 1, 250));  // stop signals are seen within it
    if (!window_) {
      // Without a window the exact remainder is slept, not the rounded one, and the loop then
      // checks stops and deadline again.
      std::this_thread::sleep_for(std::min(
          deadline - now, std::chrono::steady_clock::duration(std::chrono::milliseconds(250))));
      continue;
    }
    bool input = false;
    for (std::optional<WindowEvent> e = window_->NextEvent(wait_ms); e; e = window_->NextEvent(0)) {
      HandleWindowEvent(machine, *e);
      // A screenshot request gives the program nothing to react to, so the sleep goes on; other
      // events end it so that the machine can run.
      input = input || e->kind != WindowEvent::Kind::kScreenshot;
    }
    if (input) return;
  }
}

// --- the end -------------------------------------------------------------------------------

bool Session::Finish(pc::Machine& machine) {
  watchdog_.Stop();
  ClearProgress();
  if (progress_wanted_) {
    // The sink set in Start captures this session. It is replaced by one that captures nothing, so
    // console output after the session's lifetime does not reach a destroyed object.
    machine.dos().SetConsoleSink([](int stream, std::string_view text) {
      std::FILE* out = stream == 2 ? stderr : stdout;
      std::fwrite(text.data(), 1, text.size(), out);
      std::fflush(out);
    });
  }
  bool ok = true;
  std::string error;
  uint64_t now = machine.clock().now();
  // The final call renders right up to now, without the margin. It has to come before the WAV is
  // closed, and the closed WAV has to be there before FinishRecording adds it to the video.
  TakeAudio(machine, true);
  if (wav_synth_ && !wav_.Close(error)) {
    Warn(error);
    ok = false;
    wav_ok_ = false;
  }
  for (; next_screenshot_ < plan_.screenshots.size(); ++next_screenshot_) {
    const ScreenshotOption& shot = plan_.screenshots[next_screenshot_];
    // For a run ending at tick 1000, a shot set for 1200 is reported and makes the result false,
    // while one set for 900 that no poll got to is taken now, as are those without a time.
    if (shot.at_ticks && *shot.at_ticks > now) {
      Warn(shot.path + ": not taken: the run ended at " + Seconds(now) + " s");
      ok = false;
      continue;
    }
    if (!WritePng(shot.path, CaptureFrame(machine, PngAspect()), error)) {
      Warn(error);
      ok = false;
    }
  }
  if (!plan_.text_dump.empty()) {
    std::vector<std::string> rows;
    std::string text;
    if (machine.video().TextScreen(rows)) {
      text = TextScreenToUtf8(rows);
    } else {
      Warn(plan_.text_dump + ": the display is in a graphics mode; the text dump is empty");
    }
    std::FILE* f = std::fopen(plan_.text_dump.c_str(), "wb");
    bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered data may reach the disk only at fclose, so a full disk can show up here first. The
    // file is closed after a short write too.
    if (f && std::fclose(f) != 0) written = false;
    if (!written) {
      Warn(plan_.text_dump + ": cannot write the text dump");
      ok = false;
    }
  }
  if (recording_ && !FinishRecording(machine, now)) ok = false;
  // Comes after FinishRecording, which reads this file. Only the temporary track is deleted, even
  // when the recording failed; a WAV named with --audio stays.
  if (!mux_wav_.empty() && plan_.audio.empty()) std::remove(mux_wav_.c_str());
  machine_ = nullptr;
  return ok;
}

bool Session::FinishRecording(pc::Machine& machine, uint64_t now) {
  // Forced, so that a last change still held back by the 20 ms interval gets in.
  Record(machine, true);
  recording_ = false;
  if (!gif_.is_open() && !ffmpeg_.is_open()) return false;  // it ended with a message
  // The last picture stays long enough to be seen, even when the run ends at once.
  const uint64_t end = std::max(now, last_record_ticks_ + kLastFrameTicks);
  std::string error;
  // Noted before closing, as is_open may not tell the two recorders apart afterwards.
  const bool gif = gif_.is_open();
  if (!(gif ? gif_.Close(end, error) : ffmpeg_.Close(end, error))) {
    Warn(error);
    return false;
  }
  if ((gif ? gif_.frames_written() : ffmpeg_.frames_sent()) == 0) {
    Warn(plan_.record + ": the recording holds no frame (the display showed nothing)");
    return false;
  }
  // The sound goes into the video when it was asked for or the speaker played.
  if (!gif && !mux_wav_.empty() && wav_ok_ && (!plan_.audio.empty() || speaker_used_) &&
      !ffmpeg_.AddAudio(mux_wav_, error)) {
    Warn(error);
    return false;
  }
  return true;
}

}  // namespace host
