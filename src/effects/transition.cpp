// The screen side of the effect context (copies through the unit copier, steps on the step
// clock, edge lines drawn like `line` draws) and the run of one transition.
#include "effects/transition.h"

#include "effects/effects.h"
#include "effects/patterns.h"
#include "effects/step_clock.h"
#include "effects/unit_copier.h"
#include "image/images.h"
#include "input/mouse.h"
#include "startup/program.h"
#include "video/video.h"

namespace kesto {
namespace {

class ScreenPrimitives : public EffectPrimitives {
 public:
  ScreenPrimitives(UnitCopier& copier, StepClock& clock, DrawingPrimitives& drawing)
      : copier_(copier), clock_(clock), drawing_(drawing) {}

  void Begin(uint32_t steps) override { clock_.Begin(steps); }
  // Held-back units are written before a wait, so every frame the host shows is whole; with
  // no wait between steps nothing can see them sooner.
  void Step() override {
    if (clock_.waits()) copier_.Flush();
    clock_.Step();
  }
  void CopyRow(int32_t xa, int32_t y, int32_t xb, int32_t stride, int32_t source_y) override {
    copier_.CopyRow(xa, y, xb, stride, source_y);
  }
  int32_t FirstPixel(int32_t x) override { return copier_.FirstPixel(x); }
  int32_t LastPixel(int32_t x) override { return copier_.LastPixel(x); }
  void Line(int32_t xa, int32_t ya, int32_t xb, int32_t yb) override {
    copier_.Flush();
    DrawingPrimitives::DrawLine(static_cast<int16_t>(xa), static_cast<int16_t>(ya),
                                static_cast<int16_t>(xb), static_cast<int16_t>(yb),
                                [this](int16_t x, int16_t y) { drawing_.PlotPoint(x, y); });
  }

 private:
  UnitCopier& copier_;
  StepClock& clock_;
  DrawingPrimitives& drawing_;
};

}  // namespace

int32_t ColumnOfPixel(Program& program, int32_t x) {
  const DrawingSurface& s = program.video().surface();
  if (s.bits_per_pixel > 8 ||
      (s.interleave == kUnchained && s.state.plane_family == PlaneFamily::kVgaPlanes))
    return x;
  return x * s.bits_per_pixel / 8;
}

void RunTransition(Program& program, const Transition& t) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  const uint32_t colour = s.colours.drawing;
  s.colours.drawing = program.effects().edge.colour;
  {
    // the pointer kept off the rectangle until the transition is done
    const int32_t per_column =
        s.bits_per_pixel > 8 ||
                (s.interleave == kUnchained && s.state.plane_family == PlaneFamily::kVgaPlanes)
            ? 1
            : s.pixels_per_byte;
    const PointerKeptOff pointer(
        program.mouse(),
        MouseRect{static_cast<int16_t>(t.rect.x1 * per_column), static_cast<int16_t>(t.rect.y1),
                  static_cast<int16_t>(t.rect.x2 * per_column + per_column - 1),
                  static_cast<int16_t>(t.rect.y2)});
    UnitCopier copier(s, program.handles(), program.heap(), program.images().transfer(), t.image,
                      t.origin_x, t.origin_y);
    StepClock clock(program.timer(), t.speed);
    ScreenPrimitives screen(copier, clock, video.primitives());
    EffectContext context(screen, t.rect, program.effects().edge.on, s.x_offset, s.y_offset);
    if (t.effect > static_cast<uint32_t>(kLastPattern)) {
      program.effects().routines.Run(t.effect, context);
    } else {
      RunPattern(static_cast<int32_t>(t.effect), context);
    }
  }
  s.colours.drawing = colour;
}

}  // namespace kesto
