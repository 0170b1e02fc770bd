// Animations paced by the host's draw calls of a dialog control rather than by a clock: the dialog's
// scripts and the server's answer expect a frame to last four draws whatever the frame rate is.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "HostFramework.h"
#include "Platform.h"

namespace gw {

// One tick shared by a module's frame counters. Each draw that moves counters steps once; the counters
// named in that step move together on every second step. The frame shown is the counter halved.
class DrawPacer {
public:
    void Step(std::initializer_list<int*> counters)
    {
        if (counters.size() == 0)
            return;
        if (++m_tick > 1) {
            m_tick = 0;
            for (int* c : counters)
                if (c && *c < INT32_MAX)
                    ++*c;
        }
    }
    int Tick() const { return m_tick; }

private:
    int m_tick = 0;
};

inline int FrameOf(int counter) { return counter / 2; }

// A pace kept by the system tick counter instead of the draws: the first call starts the wait; a call
// period milliseconds or more after the last step is a step, and the wait starts again from the tick
// counter's value then. The difference is unsigned, so the counter's wrap-around is one more step.
class TickPacer {
public:
    bool Step(uint32_t period)
    {
        const uint32_t now = TickCount();
        if (!m_started) {
            m_started = true;
            m_last = now;
        }
        if (now - m_last < period)
            return false;
        m_last = TickCount();
        return true;
    }
    void Reset()
    {
        m_started = false;
        m_last = 0;
    }

private:
    bool m_started = false;
    uint32_t m_last = 0;
};

// A count below zero from the host is no frames at all.
inline int FrameCount(IImage* image)
{
    const int frames = image ? image->GetFrameCount() : 0;
    return frames > 0 ? frames : 0;
}
// The last frame, or -1 for a missing or empty image (which then draws nothing).
inline int LastFrame(IImage* image) { return FrameCount(image) - 1; }

struct ControlRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool valid = false;
};

inline ControlRect RectOf(IUiControl* control)
{
    ControlRect r;
    if (!control)
        return r;
    int out[4] = {0, 0, 0, 0};
    const int* answered = control->GetRect(out);
    if (!answered)
        answered = out;
    r = {answered[0], answered[1], answered[2], answered[3], true};
    return r;
}

struct DrawPoint {
    int x, y;
};

inline int ClampToInt(int64_t v) { return static_cast<int>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

// The top-left corner that centres an image in the rectangle; both divisions truncate toward zero.
inline DrawPoint CentreIn(const ControlRect& r, IImage* image)
{
    const int64_t w = image ? image->GetWidth() : 0;
    const int64_t h = image ? image->GetHeight() : 0;
    const int64_t x = int64_t(r.x) + (int64_t(r.w) - w) / 2;
    const int64_t y = int64_t(r.y) + (int64_t(r.h) - h) / 2;
    return {ClampToInt(x), ClampToInt(y)};
}

// A host coordinate moved by an offset: a rectangle or record at the limits of int stays at them instead of
// wrapping around.
inline int Offset(int coordinate, int delta) { return ClampToInt(int64_t(coordinate) + delta); }

// Draws one frame (untinted) only when the image exists and holds that frame.
inline bool DrawImageFrame(IImage* image, int x, int y, int frame)
{
    if (!image || frame < 0 || frame >= image->GetFrameCount())
        return false;
    image->DrawFrameEx(x, y, frame, 0, 0xFFFFFFFFu);
    return true;
}

} // namespace gw
