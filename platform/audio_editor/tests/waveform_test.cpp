/*
 * Tests for waveformColumns, which splits a frame range of an interleaved clip into a fixed number
 * of columns and gives each the lowest and highest sample over all its channels. Small ramps pin
 * down exact column boundaries, zoomed-in repeats of a frame, silence past the clip's end and a
 * zero width. A noise test checks every column against std::minmax_element over the same
 * boundaries, so the vector loop and the scalar tail are both exercised.
 */
#include "audio_editor/waveform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using audio_editor::Clip;
using audio_editor::waveformColumns;

namespace {

// Stereo: the left channel counts frames up, the right counts them down.
Clip ramp(int64_t frames) {
    // 2 channels, interleaved: frame i holds samples i and -i, so a column's extremes are plus and
    // minus its highest frame number.
    Clip clip{8000, 2, {}};
    for (int64_t i = 0; i < frames; ++i) {
        clip.samples.push_back(static_cast<int16_t>(i));
        clip.samples.push_back(static_cast<int16_t>(-i));
    }
    return clip;
}

TEST(WaveformColumns, EachColumnSpansItsShareOfTheFramesOverAllChannels) {
    // 100 frames over 4 columns gives 25 frames each; column 0 covers frames 0 to 24, and column 3
    // covers 75 to 99.
    auto columns = waveformColumns(ramp(100), 0, 100, 4);
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0].min, -24);
    EXPECT_EQ(columns[0].max, 24);
    EXPECT_EQ(columns[3].min, -99);
    EXPECT_EQ(columns[3].max, 99);

    // Frames 50 to 60 over 2 columns: column 0 is frames 50 to 54 and column 1 is 55 to 59.
    auto part = waveformColumns(ramp(100), 50, 60, 2);
    EXPECT_EQ(part[0].max, 54);
    EXPECT_EQ(part[1].min, -59);
}

TEST(WaveformColumns, ZoomedInColumnsShowTheFrameUnderThemAndSilencePastTheEnd) {
    // A span of 4 frames over 8 columns: from = 8 + 4c/8, and to is at least from + 1. So columns
    // 0 and 1 both show frame 8, and columns 2 and 3 show frame 9.
    auto columns = waveformColumns(ramp(10), 8, 12, 8);
    ASSERT_EQ(columns.size(), 8u);
    EXPECT_EQ(columns[0].max, 8);
    EXPECT_EQ(columns[1].max, 8);
    EXPECT_EQ(columns[2].max, 9);
    // Column 4 starts at frame 10, the clip's end, so it is skipped and keeps its zero fill.
    for (size_t c = 4; c < 8; ++c) {
        EXPECT_EQ(columns[c].min, 0);
        EXPECT_EQ(columns[c].max, 0);
    }
    EXPECT_TRUE(waveformColumns(ramp(10), 0, 10, 0).empty());
}

// Noise with full-scale peaks: columns of every length, of whole and partial vector widths,
// with their extremes at the start, inside and in the last samples.
TEST(WaveformColumns, EveryColumnHoldsTheExtremesOfItsSamples) {
    std::mt19937 random(7);
    // The fixed seed makes every run see the same noise.
    for (int64_t frames : {int64_t{1}, int64_t{15}, int64_t{17}, int64_t{4099}, int64_t{100003}}) {
        Clip clip{44100, 2, {}};
        for (int64_t i = 0; i < 2 * frames; ++i) clip.samples.push_back(static_cast<int16_t>(random() % 20001 - 10000));
        // For a single frame, size() / 3 is 0, so INT16_MIN overwrites this peak.
        clip.samples.front() = INT16_MAX;
        clip.samples[clip.samples.size() / 3] = INT16_MIN;
        clip.samples.back() = -32000;
        for (int width : {1, 3, 320}) {
            auto columns = waveformColumns(clip, 0, frames, width);
            for (int c = 0; c < width; ++c) {
                // The same column boundaries as the code under test, counted in frames.
                const int64_t from = frames * c / width;
                const int64_t to = std::max(frames * (c + 1) / width, from + 1);
                // Frames are turned into sample offsets by the channel count, 2.
                auto [lo, hi] = std::minmax_element(clip.samples.begin() + from * 2, clip.samples.begin() + to * 2);
                ASSERT_EQ(columns[c].min, *lo) << frames << " frames, width " << width << ", column " << c;
                ASSERT_EQ(columns[c].max, *hi) << frames << " frames, width " << width << ", column " << c;
            }
        }
    }
}

}  // namespace
