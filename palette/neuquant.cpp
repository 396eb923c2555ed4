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

struct Neuron {
    double red, green, blue;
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

void Move(Neuron& neuron, double factor, double r, double g, double b) {
    neuron.red += factor * (r - neuron.red);
    neuron.green += factor * (g - neuron.green);
    neuron.blue += factor * (b - neuron.blue);
}

unsigned Channel(double value) { return static_cast<unsigned>(std::clamp(value + 0.5, 0.0, 255.0)); }

}  // namespace

void NeuQuant(ColorHistogram& histogram, unsigned n) {
    Progress("Beginning NeuQuant learning. Creating pixel corpus...");
    const std::vector<uint32_t> corpus = ShuffledCorpus(histogram);

    std::vector<Neuron> network(n);
    std::vector<double> bias(n, 0.0), freq(n, 1.0 / n);
    for (unsigned i = 0; i < n; ++i) {
        const double grey = i * 256.0 / n;
        network[i] = {grey, grey, grey};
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
        double bestDist = 1e99, bestBiasDist = 1e99;
        unsigned best = 0, biasBest = 0;
        for (unsigned i = 0; i < n; ++i) {
            const Neuron& neuron = network[i];
            const double dist = std::fabs(neuron.green - G) + std::fabs(neuron.red - R) + std::fabs(neuron.blue - B);
            if (dist < bestDist) {
                bestDist = dist;
                best = i;
            }
            const double biasDist = dist - bias[i];
            if (biasDist < bestBiasDist) {
                bestBiasDist = biasDist;
                biasBest = i;
            }
            bias[i] += freq[i];
            freq[i] -= freq[i] / 1024;
        }
        freq[best] += 1.0 / 1024;
        bias[best] -= 1;

        const unsigned j = biasBest;
        Move(network[j], alpha, R, G, B);
        if (radius >= 2) {
            const long lo = std::max(static_cast<long>(j) - radius, -1L);
            const long hi = std::min(static_cast<long>(j) + radius, static_cast<long>(n));
            const double r2 = static_cast<double>(radius) * radius;
            long up = static_cast<long>(j) + 1, down = static_cast<long>(j) - 1;
            for (long m = 0; down > lo || up < hi; ++m) {
                const double factor = alpha * (r2 - static_cast<double>(m * m)) / r2;
                if (up < hi) Move(network[static_cast<size_t>(up++)], factor, R, G, B);
                if (down > lo) Move(network[static_cast<size_t>(down--)], factor, R, G, B);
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
    for (const Neuron& neuron : network)
        AddWeight(histogram, Channel(neuron.red) << 16 | Channel(neuron.green) << 8 | Channel(neuron.blue), 1);
    std::fprintf(stderr, "NeuQuant-reduced to %lu colors (aimed for %u)\n",
                 static_cast<unsigned long>(histogram.size()), n);
    if (histogram.size() != n)
        std::fputs("Differences between the aim and the result are usually\n"
                   "caused by the neural network selecting the same color twice.\n",
                   stderr);
}
