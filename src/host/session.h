// The host's side of a run: what the machine asks of its host at every poll point (scripted
// input, captures, the window and its sound, the time limit, stop signals) and the sleeping
// of an idle program in real time. Built from a RunPlan; Finish writes the captures taken at
// the end.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/ffmpeg_recorder.h"
#include "host/gif_recorder.h"
#include "host/run_plan.h"
#include "host/speaker_synth.h"
#include "host/watchdog.h"
#include "host/wav_writer.h"
#include "pc/host_hooks.h"
#include "pc/video/frame.h"

namespace host {

class SdlWindow;
class SdlAudio;
struct WindowEvent;

class Session : public pc::HostHooks {
 public:
  Session(RunPlan plan, std::string tool);
  ~Session() override;

  // Opens the window, sound and capture files. False with `error` when one cannot be.
  bool Start(pc::Machine& machine, std::string& error);
  // Ends the run: captures at the end, recordings and audio closed. Returns false when a
  // capture could not be written (the message is printed).
  bool Finish(pc::Machine& machine);

  // pc::HostHooks
  void OnPoll(pc::Machine& machine) override;
  uint64_t NextEventTicks() override;
  void SleepUntil(pc::Machine& machine, uint64_t host_ticks) override;

  // Takes the progress line off the terminal (before other messages).
  void ClearProgress();

  bool window_open() const { return window_ != nullptr; }
  int screenshots_saved() const { return screenshots_saved_; }

 private:
  void CheckStop(pc::Machine& machine);
  void DeliverInput(pc::Machine& machine);
  void TakeAudio(pc::Machine& machine, bool final);
  void TakeScreenshots(pc::Machine& machine);
  // Adds the display to the recording when it changed (at most every 20 ms unless forced).
  void Record(pc::Machine& machine, bool force = false);
  // Closes the recording (the last picture shown at least a second) and, for an MP4, adds
  // the sound track. False when something was warned about.
  bool FinishRecording(pc::Machine& machine, uint64_t now);
  void ServiceWindow(pc::Machine& machine, int wait_ms);
  void HandleWindowEvent(pc::Machine& machine, const WindowEvent& event);
  // Host mouse input to the machine's mouse driver: a position in display pixels, a button
  // (1 left, 2 right, 3 middle). Dropped, with a note on the debug channel, without a driver.
  void MouseMove(pc::Machine& machine, int x, int y);
  void MouseButton(pc::Machine& machine, int button, bool pressed);
  const pc::video::Frame& CurrentFrame(pc::Machine& machine);
  // The current frame in a capture's shape (the one 4:3 shape is kept between calls).
  const pc::video::Frame& CaptureFrame(pc::Machine& machine, Aspect aspect);
  Aspect PngAspect() const;
  Aspect RecordAspect() const;
  void SaveWindowScreenshot(pc::Machine& machine);
  void Warn(const std::string& message);
  // On a terminal, a run without a window that lasts shows one updating line: the time
  // reached and the frames recorded.
  void ShowProgress(pc::Machine& machine, bool sleeping);

  RunPlan plan_;
  std::string tool_;
  Watchdog watchdog_;
  pc::Machine* machine_ = nullptr;
  std::deque<InputEvent> input_;
  size_t next_screenshot_ = 0;  // into plan_.screenshots, sorted by time (end-of-run last)

  pc::video::Frame frame_;
  uint64_t frame_serial_ = 0;
  bool frame_valid_ = false;
  pc::video::Frame shaped_;
  uint64_t shaped_serial_ = 0;
  bool shaped_valid_ = false;

  // Recording.
  GifRecorder gif_;
  FfmpegRecorder ffmpeg_;
  bool recording_ = false;
  uint64_t recorded_serial_ = 0;
  bool recorded_any_ = false;
  uint64_t last_record_ticks_ = 0;
  bool record_change_waiting_ = false;

  // Audio.
  std::unique_ptr<SpeakerSynth> wav_synth_;
  WavWriter wav_;
  std::vector<int16_t> samples_;
  uint64_t last_take_ticks_ = 0;
  std::string
      mux_wav_;  // the WAV that goes into an MP4 recording (a temporary one without --audio)
  bool wav_ok_ = true;
  bool speaker_used_ = false;

  // Window.
  std::unique_ptr<SdlWindow> window_;
  std::unique_ptr<SdlAudio> audio_;
  uint64_t presented_serial_ = 0;
  bool presented_any_ = false;
  int64_t next_service_ns_ = 0;
  int screenshots_saved_ = 0;

  // Progress.
  bool progress_wanted_ = false;
  bool progress_shown_ = false;
  uint32_t polls_ = 0;
  int64_t started_ns_ = 0;
  int64_t next_progress_ns_ = 0;
  uint64_t frames_recorded_ = 0;
};

}  // namespace host
