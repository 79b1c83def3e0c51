#include "audio_editor/waveform.h"

#include <algorithm>
#include <cstring>

namespace audio_editor {
namespace {

// The lowest and highest of a run of samples. The outline of a long clip is a pass over hundreds
// of MiB, which vector lanes take at memory speed; compared one at a time, the branches of noisy
// audio cost several times that.
WaveColumn extremes(const int16_t* at, size_t count) {
    using Lanes = int16_t __attribute__((vector_size(32)));
    constexpr size_t kLanes = sizeof(Lanes) / sizeof(int16_t);
    int16_t low = INT16_MAX;
    int16_t high = INT16_MIN;
    size_t i = 0;
    if (count >= kLanes) {
        Lanes lows;
        std::memcpy(&lows, at, sizeof lows);
        Lanes highs = lows;
        for (; i + kLanes <= count; i += kLanes) {
            Lanes next;
            std::memcpy(&next, at + i, sizeof next);
            lows = next < lows ? next : lows;
            highs = next > highs ? next : highs;
        }
        for (size_t k = 0; k < kLanes; ++k) {
            low = std::min(low, lows[k]);
            high = std::max(high, highs[k]);
        }
    }
    for (; i < count; ++i) {
        low = std::min(low, at[i]);
        high = std::max(high, at[i]);
    }
    return WaveColumn{low, high};
}

}  // namespace

std::vector<WaveColumn> waveformColumns(const Clip& clip, int64_t first, int64_t last, int width) {
    if (width <= 0) return {};
    std::vector<WaveColumn> columns(static_cast<size_t>(width), WaveColumn{0, 0});
    if (last <= first || clip.channels <= 0) return columns;
    int64_t span = last - first;
    int64_t frames = clip.frames();
    for (int c = 0; c < width; ++c) {
        int64_t from = first + span * c / width;
        int64_t to = std::max(first + span * (c + 1) / width, from + 1);
        int64_t realTo = std::min(to, frames);
        if (from < 0 || from >= realTo) continue;
        auto [low, high] = extremes(clip.samples.data() + from * clip.channels,
                                    static_cast<size_t>((realTo - from) * clip.channels));
        // A column that reaches past the end also shows the silence there.
        if (to > frames) {
            low = std::min<int16_t>(low, 0);
            high = std::max<int16_t>(high, 0);
        }
        columns[static_cast<size_t>(c)] = WaveColumn{low, high};
    }
    return columns;
}

}  // namespace audio_editor
