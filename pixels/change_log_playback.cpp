// Playing a change log back: the pixel's colour at an output frame
// (ChangeLog), the log folded onto a loop (LoopingLog, LoopingAvg), and the
// motion-blur trails of all three.
//
// Motion blur averages the colours of the frames before t until the first one
// that differs from the background. The background is the log's static result
// under --bgmethod (the before/after methods play no part with blur). A
// NoPixel sample adds no colour to such an average, so a trail never mixes
// the no-colour word into real colours, and an average of nothing is NoPixel.
#include <algorithm>

#include "pixels/average.h"
#include "pixels/change_log.h"
#include "pixels/pixel_methods.h"

uint32_t LogView::FirstAfter(uint64_t t) const {
    // Interpolation search, with a bisection step after every probe that
    // failed to halve the range, so uneven logs stay logarithmic.
    uint32_t lo = 0, hi = length;
    bool bisect = false;
    while (lo < hi) {
        uint64_t low = entries[lo].frameno, high = entries[hi - 1].frameno;
        if (t < low) return lo;
        if (t >= high) return hi;
        // low <= t < high, so the range holds at least two entries.
        uint32_t span = hi - lo;
        uint32_t probe = bisect ? lo + span / 2 : uint32_t(lo + uint64_t(span) * (t - low) / (high - low + 1));
        if (entries[probe].frameno <= t) lo = probe + 1;
        else hi = probe;
        bisect = !bisect && (hi - lo) * 2 > span;
    }
    return lo;
}

namespace {

// Background methods are static; an animated one reads as MostUsed.
PixelMethod BackgroundMethod(PixelMethod method) { return IsAnimatedMethod(method) ? PixelMethod::MostUsed : method; }

uint32_t Static(const LogView& log, PixelMethod method, const PixelSettings& settings, const KnownStatics* known) {
    if (known) {
        if (known->count > 0 && known->method[0] == method) return known->value[0];
        if (known->count > 1 && known->method[1] == method) return known->value[1];
    }
    return LogStaticResult(log, method, settings);
}

uint32_t Background(const LogView& log, PixelMethod method, const PixelSettings& settings, const KnownStatics* known) {
    return Static(log, BackgroundMethod(method), settings, known);
}

void AddSample(AveragePixel& sum, uint32_t colour, bool useYuv) {
    if (colour != NoPixel) sum.AddWeighted(colour, 1, useYuv);
}

// Phase p of the loop (0 <= p < L) occurs in [start, start + duration) how often?
uint64_t PhaseHits(uint64_t start, uint64_t duration, uint64_t phase, uint64_t loop) {
    uint64_t first = (phase + loop - start % loop) % loop;  // offset of the first hit
    return first < duration ? 1 + (duration - 1 - first) / loop : 0;
}

// LoopingLog at one phase: the latest entry other than the background that
// shows a frame of that phase, else the background.
uint32_t LoopingLogPhase(const LogView& log, uint32_t background, uint64_t phase, uint64_t loop, bool) {
    uint32_t result = background;
    for (uint32_t i = 0; i < log.length; ++i)
        if (log[i].colour != background && PhaseHits(log[i].frameno, log.Duration(i), phase, loop))
            result = log[i].colour;
    return result;
}

// LoopingAvg at one phase: every entry other than the background weighted by
// its frames of that phase; the background when none has any.
uint32_t LoopingAvgPhase(const LogView& log, uint32_t background, uint64_t phase, uint64_t loop, bool useYuv) {
    AveragePixel sum;
    for (uint32_t i = 0; i < log.length; ++i) {
        if (log[i].colour == background) continue;
        uint64_t hits = PhaseHits(log[i].frameno, log.Duration(i), phase, loop);
        if (hits) sum.AddWeighted(log[i].colour, uint32_t(std::min<uint64_t>(hits, 0xFFFFFFFFu)), useYuv);
    }
    uint32_t result = sum.Result(useYuv);
    return result == NoPixel ? background : result;
}

// Both looping methods: the phase result, or, when that is the background and
// blur is on, the background averaged with the phases before it down to the
// first that is not background (at most B of them).
template <class PhaseResult>
uint32_t LoopingAt(const LogView& log, uint32_t t, PhaseResult phaseResult, const PixelSettings& settings,
                   const KnownStatics* known) {
    const bool yuv = settings.UseYUV;
    uint32_t background = Static(log, PixelMethod::MostUsed, settings, known);
    uint64_t loop = std::max(1u, settings.LoopLength);
    uint64_t phase = t % loop;
    uint32_t result = phaseResult(log, background, phase, loop, yuv);
    int blur = settings.MotionBlurLength;
    if (blur <= 0 || result != background) return result;
    AveragePixel sum;
    AddSample(sum, background, yuv);
    for (int k = 1; k <= blur; ++k) {
        // Frame t + B*L - k has the phase of t - k.
        uint64_t back = uint64_t(k) % loop;
        uint32_t colour = phaseResult(log, background, (phase + loop - back) % loop, loop, yuv);
        AddSample(sum, colour, yuv);
        if (colour != background) break;
    }
    return sum.Result(yuv);
}

}  // namespace

int PlaybackStaticMethods(PixelMethod method, const PixelSettings& settings, PixelMethod methods[2]) {
    if (method != PixelMethod::ChangeLog) {
        methods[0] = PixelMethod::MostUsed;
        return 1;
    }
    if (settings.MotionBlurLength > 0) {
        methods[0] = BackgroundMethod(settings.BgMethod);
        return 1;
    }
    methods[0] = BackgroundMethod(settings.BgMethod0);
    methods[1] = BackgroundMethod(settings.BgMethod1);
    return methods[0] == methods[1] ? 1 : 2;
}

uint32_t LogChangeLogAt(const LogView& log, uint32_t t, const PixelSettings& settings, const KnownStatics* known) {
    int blur = settings.MotionBlurLength;
    bool inSpan = !log.empty() && t >= log[0].frameno && t <= log[log.length - 1].frameno;
    if (blur <= 0) {
        if (log.empty() || t < log[0].frameno) return Background(log, settings.BgMethod0, settings, known);
        if (!inSpan) return Background(log, settings.BgMethod1, settings, known);
        return log[log.FirstAfter(t) - 1].colour;
    }
    if (inSpan) {
        uint32_t colour = log[log.FirstAfter(t) - 1].colour;
        if (colour != NoPixel) return colour;
    }

    // A trail: the frames before t, newest first, until one differs from the background.
    const bool yuv = settings.UseYUV;
    uint32_t background = Background(log, settings.BgMethod, settings, known);
    AveragePixel sum;
    // The entries at or before frame i are those below `index`.
    uint32_t index = !log.empty() && t > 0 ? log.FirstAfter(uint64_t(t) - 1) : 0;
    for (int k = 1; k <= blur && int64_t(t) - k >= 0; ++k) {
        uint32_t i = t - uint32_t(k);
        while (index > 0 && log[index - 1].frameno > i) --index;
        bool covered = !log.empty() && i >= log[0].frameno && i <= log[log.length - 1].frameno;
        uint32_t colour = covered ? log[index - 1].colour : background;
        AddSample(sum, colour, yuv);
        if (colour != background) break;
    }
    return sum.Result(yuv);
}

uint32_t LogChangeLogFrom(const LogView& log, uint32_t t, uint32_t& after, const PixelSettings& settings,
                          const KnownStatics* known, uint32_t* until) {
    if (after > log.length || (after > 0 && log[after - 1].frameno > t)) after = log.FirstAfter(t);
    while (after < log.length && log[after].frameno <= t) ++after;
    if (settings.MotionBlurLength > 0) return LogChangeLogAt(log, t, settings, known);
    constexpr uint32_t Never = 0xFFFFFFFFu;
    // Before the first entry, or past the last one's frame: the backgrounds.
    if (after == 0) {
        if (until) *until = log.empty() ? Never : log[0].frameno;
        return Background(log, settings.BgMethod0, settings, known);
    }
    if (after == log.length && t > log[after - 1].frameno) {
        if (until) *until = Never;
        return Background(log, settings.BgMethod1, settings, known);
    }
    // The last entry shows for its own frame only.
    if (until) *until = after < log.length ? log[after].frameno : t + 1;
    return log[after - 1].colour;
}

void LogCountPlayback(const LogView& log, uint32_t pictures, const PixelSettings& settings, PlaybackCount& count) {
    // The pictures fall into runs: the before background up to the first
    // entry, each entry up to the next (the last one for its own frame), the
    // after background to the end. The first run's colour counts once at
    // picture 0; every later run of another colour is a change, which
    // counts the colour before it and its own at the picture it starts.
    bool started = false;
    uint32_t shown = NoPixel;
    auto run = [&](uint64_t start, uint64_t end, uint32_t colour) {
        end = std::min<uint64_t>(end, pictures);
        if (start >= end) return;
        if (!started) {
            count.Add(colour, 0);
            started = true;
        } else if (colour != shown) {
            count.Add(shown, uint32_t(start));
            count.Add(colour, uint32_t(start));
        }
        shown = colour;
    };
    // A background is a tally of the whole log: asked for only where it shows.
    const uint64_t first = log.empty() ? pictures : log[0].frameno;
    if (first > 0 && pictures > 0) run(0, first, Background(log, settings.BgMethod0, settings, nullptr));
    if (log.empty()) return;
    for (uint32_t i = 0; i < log.length; ++i)
        run(log[i].frameno, uint64_t(log[i].frameno) + log.Duration(i), log[i].colour);
    const uint64_t after = uint64_t(log[log.length - 1].frameno) + 1;
    if (after < pictures) run(after, pictures, Background(log, settings.BgMethod1, settings, nullptr));
}

uint32_t LogLoopingLogAt(const LogView& log, uint32_t t, const PixelSettings& settings, const KnownStatics* known) {
    return LoopingAt(log, t, LoopingLogPhase, settings, known);
}

uint32_t LogLoopingAvgAt(const LogView& log, uint32_t t, const PixelSettings& settings, const KnownStatics* known) {
    return LoopingAt(log, t, LoopingAvgPhase, settings, known);
}
