#include "palette/neuquant.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/pixel_word.h"

namespace {

// Learning rate and radius shrink by 1/30 every hundredth of the corpus.
constexpr double kDecay = 0.9666666666666667;

// The network by channel, each a row of its own, so that the distance of a
// sample to every neuron is one plain loop over rows.
struct Network {
    std::vector<double> red, green, blue;
    explicit Network(unsigned n) : red(n), green(n), blue(n) {}
    void Move(size_t i, double factor, double r, double g, double b) {
        red[i] += factor * (r - red[i]);
        green[i] += factor * (g - green[i]);
        blue[i] += factor * (b - blue[i]);
    }
};

void Progress(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// Corpus of one word per unit of weight, shuffled: j = rand() mod (i + 1).
std::vector<uint32_t> ShuffledCorpus(const ColorHistogram& histogram) {
    unsigned long size = 0;
    for (const auto& entry : histogram) size += entry.second;
    std::fprintf(stderr, " of size %lu...", size);
    std::fflush(stderr);
    std::vector<uint32_t> corpus;
    corpus.reserve(size);
    for (const auto& [word, weight] : histogram) corpus.insert(corpus.end(), weight, word);
    Progress(", shuffled...");
    for (size_t i = 1; i < corpus.size(); ++i) {
        const size_t j = static_cast<size_t>(std::rand()) % (i + 1);
        std::swap(corpus[i], corpus[j]);
    }
    Progress(", done\n");
    return corpus;
}

// The distance of the sample (r, g, b) to every neuron, plain and biased,
// and the step of every neuron's bias and frequency. The same sums in the
// same order on any processor, only more of them at once where the wider
// instructions are there (without fused multiply-adds, which would round
// differently).
__attribute__((target_clones("avx2", "default"))) void Distances(const Network& network, double r, double g,
                                                                  double b, double* __restrict dist,
                                                                  double* __restrict biasDist,
                                                                  double* __restrict bias, double* __restrict freq) {
    const double* __restrict red = network.red.data();
    const double* __restrict green = network.green.data();
    const double* __restrict blue = network.blue.data();
    const size_t n = network.red.size();
    for (size_t i = 0; i < n; ++i) {
        dist[i] = std::fabs(green[i] - g) + std::fabs(red[i] - r) + std::fabs(blue[i] - b);
        biasDist[i] = dist[i] - bias[i];
        bias[i] += freq[i];
        freq[i] -= freq[i] / 1024;
    }
}

unsigned Channel(double value) { return static_cast<unsigned>(std::clamp(value + 0.5, 0.0, 255.0)); }

}  // namespace

void NeuQuant(ColorHistogram& histogram, unsigned n) {
    Progress("Beginning NeuQuant learning. Creating pixel corpus...");
    const std::vector<uint32_t> corpus = ShuffledCorpus(histogram);

    Network network(n);
    std::vector<double> bias(n, 0.0), freq(n, 1.0 / n), dist(n), biasDist(n);
    for (unsigned i = 0; i < n; ++i) {
        const double grey = i * 256.0 / n;
        network.red[i] = network.green[i] = network.blue[i] = grey;
    }
    double radiusF = n * 0.125;
    int radius = static_cast<int>(radiusF);
    // A corpus of fewer than 100 words would give an interval of 0; decaying
    // after every sample then is the nearest sound reading.
    const size_t interval = std::max<size_t>(corpus.size() / 100, 1);
    double alpha = 1.0;
    std::fprintf(stderr, "beginning 1D learning: initial radius=%d\n", radius);

    for (size_t s = 1; s <= corpus.size(); ++s) {
        const uint32_t word = corpus[s - 1];
        const double R = RedOf(word), G = GreenOf(word), B = BlueOf(word);
        // The distances first, in a loop without branches that runs several
        // neurons per instruction; then the nearest neuron and the nearest by
        // biased distance, the first of equals.
        Distances(network, R, G, B, dist.data(), biasDist.data(), bias.data(), freq.data());
        double bestDist = 1e99, bestBiasDist = 1e99;
        unsigned best = 0, biasBest = 0;
        for (unsigned i = 0; i < n; ++i) {
            if (dist[i] < bestDist) {
                bestDist = dist[i];
                best = i;
            }
            if (biasDist[i] < bestBiasDist) {
                bestBiasDist = biasDist[i];
                biasBest = i;
            }
        }
        freq[best] += 1.0 / 1024;
        bias[best] -= 1;

        const unsigned j = biasBest;
        network.Move(j, alpha, R, G, B);
        if (radius >= 2) {
            const long lo = std::max(static_cast<long>(j) - radius, -1L);
            const long hi = std::min(static_cast<long>(j) + radius, static_cast<long>(n));
            const double r2 = static_cast<double>(radius) * radius;
            long up = static_cast<long>(j) + 1, down = static_cast<long>(j) - 1;
            for (long m = 0; down > lo || up < hi; ++m) {
                const double factor = alpha * (r2 - static_cast<double>(m * m)) / r2;
                if (up < hi) network.Move(static_cast<size_t>(up++), factor, R, G, B);
                if (down > lo) network.Move(static_cast<size_t>(down--), factor, R, G, B);
            }
        }
        if (s % interval == 0) {
            alpha *= kDecay;
            radiusF *= kDecay;
            radius = static_cast<int>(radiusF);
        }
    }
    std::fprintf(stderr, "finished 1D learning: final alpha=%f !\n", alpha);

    histogram.clear();
    for (unsigned i = 0; i < n; ++i)
        AddWeight(histogram,
                  Channel(network.red[i]) << 16 | Channel(network.green[i]) << 8 | Channel(network.blue[i]), 1);
    std::fprintf(stderr, "NeuQuant-reduced to %lu colors (aimed for %u)\n",
                 static_cast<unsigned long>(histogram.size()), n);
    if (histogram.size() != n)
        std::fputs("Differences between the aim and the result are usually\n"
                   "caused by the neural network selecting the same color twice.\n",
                   stderr);
}
