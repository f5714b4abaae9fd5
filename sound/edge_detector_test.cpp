#include "sound/edge_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace sound {
namespace {

constexpr EdgeSettings kMo5Like = {
    .workingRate = 11025, .highPassHz = 150, .lowPassHz = 4500, .levelSeconds = 0.02, .threshold = 0.3};
constexpr EdgeSettings kTo7Like = {
    .workingRate = 22050, .highPassHz = 2500, .lowPassHz = 10000, .levelSeconds = 0.01, .threshold = 0.3};

// A square wave of `hz`, its tone switching to `otherHz` every `switchSeconds`, after a short
// digital silence, with some noise.
std::vector<float> Tape(double rate, double hz, double otherHz, double switchSeconds, std::size_t count) {
  std::vector<float> sound(count);
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0, 0.02f);
  double phase = 0;
  for (std::size_t i = 500; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    phase += (static_cast<int>(t / switchSeconds) % 2 == 0 ? hz : otherHz) / rate;
    sound[i] = (std::sin(2 * std::numbers::pi * phase) > 0 ? 0.4f : -0.4f) + noise(random);
  }
  return sound;
}

// The same edges worked out the plain way, a sample at a time in double precision: the sound
// brought down through the triangle of 2 factor - 1 samples, two Butterworth sections, the level,
// and a zero crossing taken once the sound is past the threshold on the other side.
std::vector<double> PlainEdges(const std::vector<float>& sound, double rate, const EdgeSettings& settings) {
  const int factor = std::max(1, static_cast<int>(rate / settings.workingRate));
  const double working = rate / factor;
  struct Section {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Run(double x) {
      const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = x, y2 = y1, y1 = y;
      return y;
    }
  };
  const auto section = [&](double hz, bool highPass) {
    const double w = 2 * std::numbers::pi * hz / working, alpha = std::sin(w) / std::numbers::sqrt2;
    const double c = std::cos(w), a0 = 1 + alpha;
    const double b0 = (highPass ? (1 + c) / 2 : (1 - c) / 2) / a0;
    return Section{b0, (highPass ? -(1 + c) : 1 - c) / a0, b0, -2 * c / a0, (1 - alpha) / a0};
  };
  Section highPass = section(settings.highPassHz, true);
  Section lowPass = section(std::min(settings.lowPassHz, 0.42 * working), false);
  const double following = 1 - std::exp(-factor / (settings.levelSeconds * rate));
  const double quietest = 3e-4 * factor * factor;
  std::vector<double> edges;
  double level = 0, before = 0, crossing = 0, lastWeighted = 0;
  int side = 0;
  for (std::size_t g = 0; (g + 1) * factor <= sound.size(); ++g) {
    double sum = 0, weighted = 0;
    for (int k = 0; k < factor; ++k) {
      sum += sound[g * factor + k];
      weighted += (k + 1) * sound[g * factor + k];
    }
    const double y = lowPass.Run(highPass.Run(lastWeighted + factor * sum - weighted));
    lastWeighted = weighted;
    const double time = static_cast<double>(g * factor) - 1;
    if ((before < 0) != (y < 0)) crossing = time - factor * y / (y - before);
    before = y;
    level = (1 - following) * level + following * std::abs(y);
    const double threshold = std::max(quietest, settings.threshold * level);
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

std::vector<double> EdgesFed(const Case& c, const std::vector<float>& sound, std::size_t piece) {
  EdgeDetector detector(c.rate, c.settings);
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
