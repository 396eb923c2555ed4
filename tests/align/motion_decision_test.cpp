#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "align/motion_decision.h"

namespace {

// Candidates given directly by their cell votes; supports are summed from
// them as the check would.
struct Table {
    std::vector<Motion> motions;
    std::vector<MotionSupport> supports;
    CellVotes votes;

    explicit Table(size_t cells) { votes.cells = cells; }
    void Add(Motion m, const std::vector<uint16_t>& cellVotes) {
        motions.push_back(m);
        MotionSupport s;
        for (const uint16_t v : cellVotes) {
            if (v == CellVotes::None) continue;
            ++s.cells;
            s.votes += v;
        }
        supports.push_back(s);
        votes.votes.insert(votes.votes.end(), cellVotes.begin(), cellVotes.end());
    }
    bool FirstHolds(size_t detailCells) const {
        return FirstHoldsLead(supports[0], votes.of(0), votes.cells, detailCells);
    }
    // The same table with every candidate but the first that lies no nearer
    // to `previous` than the first left out.
    Table NearerOnly(Motion previous) const {
        Table t(votes.cells);
        const long long reach = MotionDistance(motions[0], previous);
        for (size_t i = 0; i < motions.size(); ++i) {
            std::vector<uint16_t> v(votes.of(i), votes.of(i) + votes.cells);
            if (i > 0 && MotionDistance(motions[i], previous) >= reach) v.assign(votes.cells, CellVotes::None);
            t.Add(motions[i], v);
        }
        return t;
    }
};

TEST(FirstHoldsLead, StopsExactlyWhereAFullyAgreeingChallengerWouldWinByTheMargin) {
    // 20 detail cells, so 5 must take part; the challenger agrees fully on
    // the leader's 5 worst cells. 95 % of 5 full cells is 19456.
    const uint16_t full = MotionSupport::CellVote;
    struct Case {
        std::vector<uint16_t> worst;
        bool holds;
    };
    const Case cases[] = {
        {{3891, 3891, 3891, 3891, 3892}, false},  // exactly the margin: the challenger wins
        // One unit more would hold by the margin, but a cell 5 % short is
        // contradicted, and a contradicted leader never holds.
        {{3891, 3891, 3891, 3892, 3892}, false},
        {{full, full, full, full, 0}, false},     // one cell that disagrees entirely
        // Well within the margin, but one cell is contradicted: a challenger
        // that nothing contradicts takes the tie, however far it lies.
        {{full, full, full, full, full - full / 32}, false},
        {{full, full, full, full, full - full / 32 + 1}, true},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> leader(20, full), challenger(20, CellVotes::None);
        for (size_t k = 0; k < c.worst.size(); ++k) {
            leader[k] = c.worst[k];
            challenger[k] = full;
        }
        Table t(20);
        t.Add(Motion{0, 0}, leader);
        t.Add(Motion{5, 0}, challenger);
        EXPECT_EQ(t.FirstHolds(20), c.holds) << c.worst[4];
        const MotionChoice choice = ChooseMotion(t.motions, t.supports, t.votes, 20, Motion{0, 0});
        EXPECT_EQ(choice.index, c.holds ? 0u : 1u) << c.worst[4];
    }
    // Too few cells of its own to take part: nothing is promised.
    Table few(20);
    few.Add(Motion{0, 0}, std::vector<uint16_t>{full, full, full, full, CellVotes::None});
    EXPECT_FALSE(few.FirstHolds(20));
}

// Ties between candidates the winner does not beat by the margin: one that
// detail contradicts in some cell (a 32nd of it or more disagrees: the
// corner of a small object) loses to one that nothing contradicts; one
// voted on by fewer than half the cells of another left in the tie is left
// out; otherwise, and when all are contradicted alike (a sprite), the one
// nearest the last motion wins.
TEST(ChooseMotion, ContradictedCandidatesLoseTiesAndTheNearestWinsTheRest) {
    const uint16_t full = MotionSupport::CellVote, none = CellVotes::None;
    const uint16_t contradicted = full - full / 32, almost = contradicted + 1;
    struct Case {
        const char* what;
        std::vector<std::vector<uint16_t>> votes;  // per candidate, 8 cells
        size_t chosen;
    };
    // Candidate 0 is the aligners' answer at (2, 0), next to the last motion;
    // 1 lies 64 px away, 2 at 32 px.
    const Case cases[] = {
        {"an alias whose objects disagree loses to the clean truth",
         {{full, full, full, contradicted, full, full, full, full}, {full, full, full, full, full, full, full, full}},
         1},
        {"a hair above the threshold nothing is contradicted",
         {{full, full, full, almost, full, full, full, full}, {full, full, full, full, full, full, full, full}},
         0},
        {"a sprite contradicts both alike",
         {{full, 600, full, full, full, full, full, full}, {full, 700, full, full, full, full, full, full}},
         0},
        {"the clean one is taken even where it sees fewer cells",
         {{contradicted, full, full, full, full, full, full, full}, {none, none, full, full, full, full, full, full}},
         1},
        {"of two clean ones the nearer",
         {{full, full, 0, full, full, full, full, full}, {full, full, full, full, full, full, full, full},
          {full, full, full, full, full, full, full, full}},
         2},
        {"a nearer alias that sees fewer than half the cells loses to the truth",
         {{none, none, none, none, none, full, full, full}, {full, full, full, full, full, full, full, full}},
         1},
        {"at half the cells the nearer one still wins",
         {{none, none, none, none, full, full, full, full}, {full, full, full, full, full, full, full, full}},
         0},
        {"the cells of a contradicted candidate do not count against the clean",
         {{none, none, none, none, none, full, full, full}, {contradicted, full, full, full, full, full, full, full}},
         0},
        {"among contradicted ones too, the one that sees far fewer cells is left out",
         {{none, none, none, none, none, 600, full, full}, {full, full, full, full, full, 600, full, full}},
         1},
        {"clearly beaten, a clean candidate takes no part in the tie",
         {{3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000}, {full, full, full, full, full, full, full, full}},
         1},
    };
    const Motion at[] = {{2, 0}, {66, 0}, {34, 0}};
    for (const Case& c : cases) {
        Table t(8);
        for (size_t i = 0; i < c.votes.size(); ++i) t.Add(at[i], c.votes[i]);
        const MotionChoice choice = ChooseMotion(t.motions, t.supports, t.votes, 8, Motion{1, 0});
        EXPECT_EQ(choice.kind, MotionChoice::Supported) << c.what;
        EXPECT_EQ(choice.index, c.chosen) << c.what;
    }
}

// Below a quarter of agreeing detail the chosen candidate is Unsupported
// (a fade, a cut), unless it stands out: 12 % or more, and three times the
// share of every other candidate, as where big sprites leave only the
// background's few cells to agree.
TEST(ChooseMotion, AClearLeaderBelowAQuarterIsStillSupported) {
    auto vote = [](unsigned percent) { return static_cast<uint16_t>((percent * MotionSupport::CellVote + 99) / 100); };
    struct Case {
        unsigned leader, other;  // shares in percent, every cell alike
        MotionChoice::Kind kind;
    };
    const Case cases[] = {
        {25, 20, MotionChoice::Supported},    // a quarter: supported as ever
        {22, 5, MotionChoice::Supported},     // stands out
        {22, 8, MotionChoice::Unsupported},   // not three times the other
        {11, 2, MotionChoice::Unsupported},   // too little agrees
        {3, 1, MotionChoice::Unsupported},    // a fade
    };
    for (const Case& c : cases) {
        Table t(10);
        t.Add(Motion{3, 0}, std::vector<uint16_t>(10, vote(c.leader)));
        t.Add(Motion{0, 0}, std::vector<uint16_t>(10, vote(c.other)));
        const MotionChoice choice = ChooseMotion(t.motions, t.supports, t.votes, 10, Motion{3, 0});
        EXPECT_EQ(choice.kind, c.kind) << c.leader << " against " << c.other;
        EXPECT_EQ(choice.index, 0u) << c.leader;
    }
}

// The camera's steady motion replaces the chosen candidate where new ground
// enters at the frame's edge: at the steady motion the frame overlaps too
// few voting cells to take part (here 8 detail cells, so 2 are needed), all
// of them agreeing, and detail contradicts the chosen one.
TEST(SteadyOutweighs, OnlyAnUncontradictedSteadyMotionTooSmallToTakePartAgainstAContradictedChoice) {
    const uint16_t full = MotionSupport::CellVote, none = CellVotes::None, contradicted = full - full / 32;
    struct Case {
        const char* what;
        std::vector<uint16_t> steady, chosen;
        bool outweighs;
    };
    const Case cases[] = {
        {"one agreeing cell against a contradicted choice",
         {full, none, none, none, none, none, none, none},
         {full, contradicted, none, none, none, none, none, none},
         true},
        {"the choice is contradicted nowhere",
         {full, none, none, none, none, none, none, none},
         {full, full, none, none, none, none, none, none},
         false},
        {"the steady motion is contradicted itself",
         {contradicted, none, none, none, none, none, none, none},
         {full, 0, none, none, none, none, none, none},
         false},
        {"the steady motion took part: the choice already beat it",
         {full, full, none, none, none, none, none, none},
         {full, 0, full, none, none, none, none, none},
         false},
        {"nothing compared at the steady motion",
         {none, none, none, none, none, none, none, none},
         {full, 0, none, none, none, none, none, none},
         false},
    };
    for (const Case& c : cases) {
        Table t(8);
        t.Add(Motion{2, 3}, c.steady);
        t.Add(Motion{2, 1}, c.chosen);
        EXPECT_EQ(SteadyOutweighs(t.supports[0], t.votes.of(0), t.votes.of(1), 8, 8), c.outweighs) << c.what;
    }
}

TEST(FirstHoldsLead, LeavingOutTheFartherCandidatesNeverChangesTheChoice) {
    // Random tables around a strong first candidate: whenever it holds the
    // lead, the choice without the candidates farther from the last motion
    // is the full choice, kind and index.
    std::mt19937 random(7);
    unsigned held = 0, changedIndex = 0;
    for (int round = 0; round < 3000; ++round) {
        const size_t cells = 4 + random() % 40;
        const size_t detailCells = cells - random() % 3;
        const Motion previous{static_cast<int>(random() % 5) - 2, static_cast<int>(random() % 5) - 2};
        Table t(cells);
        const size_t candidates = 1 + random() % 8;
        for (size_t i = 0; i < candidates; ++i) {
            // The first mostly agrees; the others anything from nothing to fully.
            const unsigned floor = i == 0 ? 3700 + random() % 397 : random() % 4097;
            std::vector<uint16_t> v(cells);
            for (uint16_t& x : v) {
                if (random() % 10 == 0) x = CellVotes::None;
                else x = static_cast<uint16_t>(floor + random() % (4097 - floor));
            }
            t.Add(Motion{static_cast<int>(random() % 7) - 3, static_cast<int>(random() % 7) - 3}, v);
        }
        if (!t.FirstHolds(detailCells)) continue;
        ++held;
        const MotionChoice full = ChooseMotion(t.motions, t.supports, t.votes, detailCells, previous);
        const Table nearer = t.NearerOnly(previous);
        const MotionChoice part = ChooseMotion(nearer.motions, nearer.supports, nearer.votes, detailCells, previous);
        EXPECT_EQ(part.kind, full.kind) << round;
        EXPECT_EQ(part.index, full.index) << round;
        changedIndex += full.index != 0;
    }
    // Both the first standing and a nearer alias taking over were tried.
    EXPECT_GT(held, 300u);
    EXPECT_GT(changedIndex, 10u);
}

// Feeds a challenger's cell votes to Outvoted in the given order; whether it
// settled before the last cell (the check would have been cut there).
bool CutBefore(const Outvoted& o, const std::vector<uint16_t>& votes, const std::vector<size_t>& order) {
    CheckCutoff::State state = o.Start();
    for (size_t k = 0; k + 1 < order.size(); ++k)
        if (o.Settled(state, order[k], votes[order[k]])) return true;
    return false;
}

TEST(Outvoted, SettlesOnlyWhatTheFirstBeatsByTheMarginHoweverTheOpenCellsVote) {
    // 20 cells, 5 must take part. The first votes on cells 0-4 only, at 60 %.
    // A challenger that shares no cell with it is judged by its own mean.
    const uint16_t full = MotionSupport::CellVote, none = CellVotes::None;
    const uint16_t sixty = full * 3 / 5;
    std::vector<uint16_t> first(20, none);
    for (size_t c = 0; c < 5; ++c) first[c] = sixty;
    Table t(20);
    t.Add(Motion{0, 0}, first);
    const std::vector<uint8_t> mayVote(20, 1);
    const Outvoted o(t.supports[0], t.votes.of(0), mayVote, 20);
    std::vector<size_t> order(20);
    for (size_t c = 0; c < 20; ++c) order[c] = 19 - c;  // the challenger's own cells first
    struct Case {
        const char* what;
        uint16_t shared, alone;  // its votes on the first's cells and on the others
        bool cut;
    };
    const Case cases[] = {
        {"fully agreeing on its own cells: beats the first by its mean", none, full, false},
        {"a mean of 55 %, within the margin of the first's 60 %: tied", none, static_cast<uint16_t>(full * 55 / 100 + 1), false},
        {"a mean of 50 %: beaten", none, static_cast<uint16_t>(full / 2), true},
        {"agreeing nowhere, on every cell", 0, 0, true},
        {"agreeing fully on the shared cells", full, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> v(20, c.alone);
        for (size_t k = 0; k < 5; ++k) v[k] = c.shared;
        EXPECT_EQ(CutBefore(o, v, order), c.cut) << c.what;
        if (!c.cut) continue;
        Table both = t;
        both.Add(Motion{1, 0}, v);
        const MotionChoice choice = ChooseMotion(both.motions, both.supports, both.votes, 20, Motion{1, 0});
        EXPECT_EQ(choice.index, 0u) << c.what;
    }
}

TEST(Outvoted, CuttingWhatItSettlesNeverChangesAChoiceThatHoldsWithout) {
    // Random tables around a first candidate that is often right: each other
    // candidate is fed to Outvoted cell by cell in a random order and left
    // out (no cells, no votes) when it settles early. Whenever the choice
    // without them holds (ChoiceHoldsWithout), it is the full choice.
    std::mt19937 random(11);
    unsigned held = 0, cutsHeld = 0, refused = 0;
    for (int round = 0; round < 4000; ++round) {
        const size_t cells = 4 + random() % 60;
        std::vector<uint8_t> mayVote(cells);
        size_t detailCells = 0;
        for (uint8_t& m : mayVote) detailCells += m = random() % 8 != 0;
        const Motion previous{static_cast<int>(random() % 5) - 2, static_cast<int>(random() % 5) - 2};
        // Sometimes the first sees only part of the frame, so that the
        // challengers' own means decide.
        const unsigned firstNone = random() % 3 == 0 ? 2 + random() % 7 : 10;
        Table t(cells);
        const size_t candidates = 2 + random() % 8;
        for (size_t i = 0; i < candidates; ++i) {
            // Now and then a first with too small a share to be supported
            // alone: it is chosen only if it stands out of all others.
            const unsigned floor = i == 0 ? (round % 4 == 0 ? random() % 1200 : 2500 + random() % 1597)
                                          : random() % 4097;
            const unsigned noneIn = i == 0 ? firstNone : 2 + random() % 9;
            // Some agree hardly anywhere: below a weak first, yet more than a
            // third of it.
            const unsigned span = i > 0 && random() % 3 == 0 ? 1 + random() % 600 : 4097 - floor;
            std::vector<uint16_t> v(cells, CellVotes::None);
            for (size_t c = 0; c < cells; ++c)
                if (mayVote[c] && random() % noneIn != 0) v[c] = static_cast<uint16_t>(floor % span + random() % span);
            t.Add(Motion{static_cast<int>(random() % 7) - 3, static_cast<int>(random() % 7) - 3}, v);
        }
        if (!TakesPart(t.supports[0], detailCells)) continue;
        const Outvoted o(t.supports[0], t.votes.of(0), mayVote, detailCells);
        Table cut(cells);
        cut.Add(t.motions[0], std::vector<uint16_t>(t.votes.of(0), t.votes.of(0) + cells));
        unsigned cuts = 0;
        for (size_t i = 1; i < candidates; ++i) {
            std::vector<uint16_t> v(t.votes.of(i), t.votes.of(i) + cells);
            std::vector<size_t> order(cells);
            for (size_t c = 0; c < cells; ++c) order[c] = c;
            std::shuffle(order.begin(), order.end(), random);
            if (CutBefore(o, v, order)) {
                v.assign(cells, CellVotes::None);
                ++cuts;
            }
            cut.Add(t.motions[i], v);
        }
        const MotionChoice part = ChooseMotion(cut.motions, cut.supports, cut.votes, detailCells, previous);
        if (!ChoiceHoldsWithout(part, cut.supports, cut.votes, detailCells)) {
            refused += cuts > 0;
            continue;
        }
        ++held;
        cutsHeld += cuts;
        const MotionChoice full = ChooseMotion(t.motions, t.supports, t.votes, detailCells, previous);
        EXPECT_EQ(part.kind, full.kind) << round;
        EXPECT_EQ(part.index, full.index) << round;
    }
    // Choices held with candidates cut, and cut choices were refused.
    EXPECT_GT(held, 500u);
    EXPECT_GT(cutsHeld, 500u);
    EXPECT_GT(refused, 20u);
}

}  // namespace
