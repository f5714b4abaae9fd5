#include "sound/edge_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace sound {
namespace {

constexpr EdgeSettings kMo5Like = {
    .workingRate = 11025, .highPassHz = 150, .lowPassHz = 4500, .levelSeconds = 0.02, .threshold = 0.3};
constexpr EdgeSettings kTo7Like = {
    .workingRate = 22050, .highPassHz = 2500, .lowPassHz = 10000, .levelSeconds = 0.01, .threshold = 0.3};

// A square wave of `hz`, its tone switching to `otherHz` every `switchSeconds`, after a short
// digital silence, with some noise, and quieter stretches of noise alone now and then.
std::vector<float> Tape(double rate, double hz, double otherHz, double switchSeconds, std::size_t count) {
  std::vector<float> sound(count);
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0, 0.02f);
  double phase = 0;
  for (std::size_t i = 500; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    phase += (static_cast<int>(t / switchSeconds) % 2 == 0 ? hz : otherHz) / rate;
    const bool pause = i % 3000 > 2700;
    sound[i] = (pause ? 0.0f : std::sin(2 * std::numbers::pi * phase) > 0 ? 0.4f : -0.4f) + noise(random);
  }
  return sound;
}

// The band filter worked out the plain way, a sample at a time in double precision: two
// Butterworth sections, then the level and the threshold.
class PlainBand {
 public:
  PlainBand(double rate, double highPassHz, double lowPassHz, double following, double threshold, double quietest)
      : highPass_(Make(rate, highPassHz, true)), lowPass_(Make(rate, lowPassHz, false)), following_(following),
        threshold_(threshold), quietest_(quietest) {}

  /// The filtered sample, and its threshold.
  std::pair<double, double> Run(double x) {
    const double y = lowPass_.Run(highPass_.Run(x));
    level_ = (1 - following_) * level_ + following_ * std::abs(y);
    return {y, std::max(quietest_, threshold_ * level_)};
  }

 private:
  struct Section {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Run(double x) {
      const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = x, y2 = y1, y1 = y;
      return y;
    }
  };
  static Section Make(double rate, double hz, bool highPass) {
    const double w = 2 * std::numbers::pi * hz / rate, alpha = std::sin(w) / std::numbers::sqrt2;
    const double c = std::cos(w), a0 = 1 + alpha;
    const double b0 = (highPass ? (1 + c) / 2 : (1 - c) / 2) / a0;
    return Section{b0, (highPass ? -(1 + c) : 1 - c) / a0, b0, -2 * c / a0, (1 - alpha) / a0};
  }

  Section highPass_, lowPass_;
  const double following_, threshold_, quietest_;
  double level_ = 0;
};

// The edges worked out the plain way: the sound brought down through the triangle of 2 factor - 1
// samples, the plain band, and a zero crossing taken once the sound is past the threshold on the
// other side.
std::vector<double> PlainEdges(const std::vector<float>& sound, double rate, const EdgeSettings& settings) {
  const int factor = std::max(1, static_cast<int>(rate / settings.workingRate));
  const double working = rate / factor;
  PlainBand band(working, settings.highPassHz, std::min(settings.lowPassHz, 0.42 * working),
                 1 - std::exp(-factor / (settings.levelSeconds * rate)), settings.threshold, 3e-4 * factor * factor);
  std::vector<double> edges;
  double before = 0, crossing = 0, lastWeighted = 0;
  int side = 0;
  for (std::size_t g = 0; (g + 1) * factor <= sound.size(); ++g) {
    double sum = 0, weighted = 0;
    for (int k = 0; k < factor; ++k) {
      sum += sound[g * factor + k];
      weighted += (k + 1) * sound[g * factor + k];
    }
    const auto [y, threshold] = band.Run(lastWeighted + factor * sum - weighted);
    lastWeighted = weighted;
    const double time = static_cast<double>(g * factor) - 1;
    if ((before < 0) != (y < 0)) crossing = time - factor * y / (y - before);
    before = y;
    const int now = y > threshold ? 1 : y < -threshold ? -1 : 0;
    if (now != 0 && now != side) {
      if (side != 0) edges.push_back(crossing);
      side = now;
    }
  }
  return edges;
}

struct Case {
  const char* name;
  double rate;
  EdgeSettings settings;
  double hz, otherHz;     // the two tones
  double switchSeconds;  // how long each lasts
};

// Each way of bringing the sound down (no factor, 2, 4, others) on both families' settings.
const Case kCases[] = {
    {"MO5 at 44100 Hz", 44100, kMo5Like, 600, 1200, 0.01},
    {"MO5 at 8000 Hz", 8000, kMo5Like, 600, 1200, 0.01},
    {"MO5 at 22050 Hz", 22050, kMo5Like, 600, 1200, 0.01},
    {"MO5 at 96000 Hz", 96000, kMo5Like, 600, 1200, 0.01},
    {"TO7 at 44100 Hz", 44100, kTo7Like, 4500, 6300, 0.001},
    {"TO7 at 30000 Hz", 30000, kTo7Like, 4500, 6300, 0.001},
    {"TO7 at 72000 Hz", 72000, kTo7Like, 4500, 6300, 0.001},
};

std::vector<double> EdgesFed(const Case& c, const std::vector<float>& sound, std::size_t piece,
                             EdgeSearch search = FastestEdgeSearch()) {
  EdgeDetector detector(c.rate, c.settings, search);
  std::vector<double> edges;
  for (std::size_t at = 0; at < sound.size(); at += piece) {
    const auto found = detector.Feed(sound.data() + at, std::min(piece, sound.size() - at));
    edges.insert(edges.end(), found.begin(), found.end());
  }
  return edges;
}

TEST(EdgeDetector, FindsTheEdgesThatThePlainWayFinds) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> sound = Tape(c.rate, c.hz, c.otherHz, c.switchSeconds, 20000);
    std::vector<double> plain = PlainEdges(sound, c.rate, c.settings);
    const std::vector<double> found = EdgesFed(c, sound, sound.size());
    // The last step of working samples waits for more sound.
    while (!plain.empty() && plain.back() > found.back() + 0.5) plain.pop_back();
    ASSERT_GT(plain.size(), 100u);
    ASSERT_EQ(plain.size(), found.size());
    for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_NEAR(plain[i], found[i], 2e-3) << i;
  }
}

// However the sound is cut into feeds, each edge is the same to the last bit: groups, steps of
// working samples and crossings held from one feed to the next.
TEST(EdgeDetector, TheEdgesAreTheSameHoweverTheSoundIsFed) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> sound = Tape(c.rate, c.hz, c.otherHz, c.switchSeconds, 30000);
    const std::vector<double> whole = EdgesFed(c, sound, sound.size());
    ASSERT_GT(whole.size(), 100u);
    for (std::size_t piece : {1, 3, 7, 8, 61, 4095, 4097}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(whole, EdgesFed(c, sound, piece));
    }
  }
}

// Sixteen edges at a time give the very edges of one at a time, however the sound is fed.
TEST(EdgeDetector, BothSearchesGiveTheSameEdges) {
  if (FastestEdgeSearch() == EdgeSearch::kOneByOne) GTEST_SKIP() << "this processor lacks the instructions";
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  cases.push_back({"TO7 near its low-pass, over 48 edges in 64 samples", 22050, kTo7Like, 8800, 9200, 0.001});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> sound = Tape(c.rate, c.hz, c.otherHz, c.switchSeconds, 30000);
    for (std::size_t piece : {std::size_t{1}, std::size_t{61}, sound.size()}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(EdgesFed(c, sound, piece, EdgeSearch::kOneByOne), EdgesFed(c, sound, piece, EdgeSearch::kSixteenAtATime));
    }
  }
}

// 16-bit samples as a WAV file stores them give the very edges of their floats, however they are
// fed.
TEST(EdgeDetector, SixteenBitSamplesGiveTheEdgesOfTheirFloats) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<float> sound = Tape(c.rate, c.hz, c.otherHz, c.switchSeconds, 30000);
    std::vector<std::int16_t> stored(sound.size());
    for (std::size_t i = 0; i < sound.size(); ++i) {
      stored[i] = static_cast<std::int16_t>(std::clamp(std::lround(sound[i] * 32768), -32768L, 32767L));
      sound[i] = stored[i] / 32768.0f;
    }
    const std::vector<double> whole = EdgesFed(c, sound, sound.size());
    ASSERT_GT(whole.size(), 100u);
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4097}, stored.size()}) {
      SCOPED_TRACE(piece);
      EdgeDetector detector(c.rate, c.settings);
      std::vector<double> edges;
      for (std::size_t at = 0; at < stored.size(); at += piece) {
        const auto found = detector.Feed(stored.data() + at, std::min(piece, stored.size() - at));
        edges.insert(edges.end(), found.begin(), found.end());
      }
      EXPECT_EQ(whole, edges);
    }
  }
}

// Sound skipped as silence moves the edges after it by as many samples.
TEST(EdgeDetector, ASkipMovesTheEdgesAfterIt) {
  const Case& c = kCases[0];
  const std::vector<float> sound = Tape(c.rate, c.hz, c.otherHz, c.switchSeconds, 20000);
  EdgeDetector detector(c.rate, c.settings);
  detector.Skip(12345);
  const auto found = detector.Feed(sound.data(), sound.size());
  const std::vector<double> whole = EdgesFed(c, sound, sound.size());
  ASSERT_EQ(whole.size(), found.size());
  for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_NEAR(whole[i] + 12345, found[i], 1e-9) << i;
}

}  // namespace
}  // namespace sound

namespace sound {
namespace {

// The band's outputs and bits against the plain band's, on noise whose level swells and fades,
// with stretches of digital silence: the same but for the last bits, and a bit differs only where
// a sample lies on its threshold (or on zero) within them. On each path this processor runs.
class BandFilterOnEachPath : public testing::TestWithParam<BandPath> {};

TEST_P(BandFilterOnEachPath, GivesThePlainBandsOutputsAndBits) {
  if (GetParam() > WidestBandPath()) GTEST_SKIP() << "this processor lacks the instructions";
  struct Band {
    double rate, highPassHz, lowPassHz, following;
    double within = 1e-5;  // of the plain band's outputs, times 1 + their size
  };
  // The families' working rates, and the highest of each: at the MO5's, its high-pass poles lie
  // nearest one, and a few more bits are lost.
  for (const Band& b : {Band{11025, 150, 4500, 0.0045}, Band{22050, 2500, 9261, 0.0045}, Band{8000, 150, 3360, 0.03},
                        Band{22049, 150, 4500, 0.0023, 1e-4}, Band{44099, 2500, 10000, 0.0023}}) {
    SCOPED_TRACE(b.rate);
    constexpr std::size_t kCount = 64 * 400, kPiece = 64 * 5 + 16;
    std::vector<float> sound(kCount);
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0, 1);
    for (std::size_t i = 0; i < kCount; ++i) {
      const double swell = 0.5 + 0.45 * std::sin(static_cast<double>(i) / 700);
      sound[i] = i % 5000 < 400 ? 0.0f : static_cast<float>(swell) * noise(random);
    }
    BandFilter band(b.rate, b.highPassHz, b.lowPassHz, b.following, 0.3, 1e-3, GetParam());
    PlainBand plain(b.rate, b.highPassHz, b.lowPassHz, b.following, 0.3, 1e-3);
    std::vector<float> filtered = sound;
    std::vector<SampleMasks> masks(kPiece / 64 + 1);
    std::size_t ties = 0;
    for (std::size_t at = 0; at < kCount; at += kPiece) {
      const std::size_t count = std::min(kPiece, kCount - at);
      band.Run(filtered.data() + at, count, masks.data());
      for (std::size_t i = 0; i < count; ++i) {
        const auto [y, threshold] = plain.Run(sound[at + i]);
        const double got = filtered[at + i];
        ASSERT_NEAR(y, got, b.within * (1 + std::abs(y))) << at + i;
        const bool past = masks[i / 64].past >> (i % 64) & 1, negative = masks[i / 64].negative >> (i % 64) & 1;
        const bool tied = std::abs(std::abs(y) - threshold) < 1e-4 * threshold;
        ties += tied;
        if (!tied) {
          ASSERT_EQ(std::abs(y) > threshold, past) << at + i;
        }
        if (std::abs(y) > b.within) {
          ASSERT_EQ(y < 0, negative) << at + i;
        }
      }
    }
    EXPECT_LT(ties, kCount / 100);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, BandFilterOnEachPath,
                         testing::Values(BandPath::kBaseline, BandPath::kAvx2, BandPath::kAvx512));

}  // namespace
}  // namespace sound
