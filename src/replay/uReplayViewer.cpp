/*
 * Shows a recording by running its match again, not by replaying stored pictures. Frame turns real
 * time into a debt of recorded time, steps the run to pay it off, then lays a status label over
 * the court. KeyDown only sets the pause and speed that the next Frame reads, or ends the session.
 */
#include "replay/uReplayViewer.h"

#include <algorithm>
#include <string>

#include "app/VirtualKeys.h"
#include "match/uGameSession.h"

namespace rkt2 {

namespace {
constexpr int32_t kLabelWidth = 160; // px
constexpr int32_t kLabelHeight = 20; // px
constexpr uint32_t kLabelKey = 0xFF00FF;
} // namespace

TReplayViewer::TReplayViewer(const TReplay& replay) : run_(replay)
{
    // The match's court covers the frame and is its backdrop: no clear before it.
    NoClear = static_cast<bool>(run_.Match().Background);
}

TReplayViewer::~TReplayViewer()
{
    ReleaseSurface(label_);
}

void TReplayViewer::Frame(float dt)
{
    if (!Held)
        owed_ += double(dt) * Speed;
    bool drawn = false;
    // A step may overpay and leave owed_ negative, so the next frame plays less. At 16x with
    // frames of 1/60 s about 0.27 s is owed, some 16 steps.
    for (int32_t i = 0; i < kMaxStepsPerFrame && owed_ > 0 && !run_.AtEnd(); ++i) {
        if (!run_.Step())
            break;
        owed_ -= run_.LastDt();
        drawn = true;
    }
    if (run_.AtEnd() || owed_ > 1.0)
        owed_ = 0; // nothing to catch up on
    // Step draws the scene itself, so a frame without a step has to draw it here before the label.
    if (!drawn)
        run_.Match().DrawScene();
    DrawLabel();
}

void TReplayViewer::DrawLabel()
{
    std::string text = "REPLAY";
    if (run_.AtEnd())
        text = "REPLAY END";
    else if (Held)
        text = "REPLAY PAUSED";
    else if (Speed > 1)
        text += " " + std::to_string(Speed) + "x";
    // The text is rendered again only when it changes, or while there is still no surface to hold
    // it.
    if (text != labelText_ || !label_) {
        labelText_ = text;
        if (!label_ && CreateSurface(label_, kLabelWidth, kLabelHeight))
            SetColorKey(label_, kLabelKey);
        if (label_) {
            FillSurface(label_, kLabelKey);
            TextFont.Name = "Arial";
            TextFont.Size = 10;
            TextFont.Bold = true;
            TextFont.Italic = false;
            // White on the court, on a halo so it reads over any line of it.
            WriteTextHalo(label_, text, kLabelWidth / 2, 2, 0x00FFFFFF, HaloColorFor(0x00FFFFFF), 2, AlignCenter);
        }
    }
    DrawSurface(label_, (640 - kLabelWidth) / 2, 480 - kLabelHeight - 12);
}

void TReplayViewer::KeyDown(uint16_t key)
{
    switch (key) {
    case vk::Space:
        Held = !Held;
        break;
    case vk::Right:
        Speed = std::min(Speed * 2, kMaxSpeed);
        break;
    case vk::Left:
        Speed = std::max(Speed / 2, 1);
        break;
    case vk::Return:
        if (run_.AtEnd())
            Terminate(result::Exit);
        break;
    case vk::Escape:
        Terminate(result::Exit);
        break;
    default:
        break;
    }
}

} // namespace rkt2
