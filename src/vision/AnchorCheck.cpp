/*
 * Measures by grey values how well the template's anchor fits a frame, and decides whether a found
 * placement may move that frame. Train comes first: it stores the samples, the allowed offsets and
 * the shifts at which the anchor resembles itself. Judge then refines the found placement,
 * compares it with no move and with those shifts, and releases an offset and angle only if the
 * result is clear. Without samples Judge reports no applied move.
 */
#include "vision/AnchorCheck.h"

#include <algorithm>
#include <cmath>

namespace {
// Sample evaluations the rival scan may spend at training (shifts x samples).
constexpr double kRivalScanBudget = 1.2e7;

// Distance as the larger of the two axis differences: (3, 1) and (0, 0) are 3 apart. A result
// below 2 therefore means the same pixel or one of its eight neighbours.
int Apart(cv::Point a, cv::Point b) {
    return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y));
}

// Rival rounds: a better rival becomes the best placement and is looked around again.
constexpr int kRivalRounds = 3;

// A template because Candidate is private to AnchorCheck: a free function cannot name the type,
// but can deduce it.
template <typename C>
AnchorPlacement Placement(const C& c) {
    AnchorPlacement p;
    p.offset = c.offset;
    p.angle = c.tenths / 10.0;
    p.match = c.match;
    return p;
}
}  // namespace

void AnchorCheck::Train(const cv::Mat& templ, const PositionSetup& setup) {
    // Cleared before the checks, so a refused template does not leave the rivals of an earlier
    // training behind.
    m_samples.Clear();
    m_rivals.clear();
    const cv::Rect anchor = setup.anchorRect;
    // The anchor has to lie wholly inside the template, since cutting out templ(anchor) fails for
    // a rectangle that reaches over the edge.
    if (templ.empty() || templ.type() != CV_8UC1 || anchor.empty() ||
        (anchor & cv::Rect(0, 0, templ.cols, templ.rows)) != anchor) {
        return;
    }
    m_centre = setup.centre;
    // A range outside 1 to 180 becomes 0, which makes Judge skip its angle search.
    m_angleRange = setup.angleRange >= 1 && setup.angleRange <= 180 ? setup.angleRange : 0;
    const cv::Rect& window = setup.searchWindow;
    // An offset is subtracted from the anchor's place, so the window's far edge gives the lowest
    // offset. An anchor from x 40 to 60 in a window from 30 to 70 allows 60 - 70 = -10 up to 40 -
    // 30 = 10.
    m_lowest = cv::Point(anchor.br().x - window.br().x, anchor.br().y - window.br().y);
    m_highest = cv::Point(anchor.x - window.x, anchor.y - window.y);
    const bool masked =
        setup.anchorMask.size() == anchor.size() && setup.anchorMask.type() == CV_8UC1;
    m_samples.Build(templ(anchor), masked ? setup.anchorMask : cv::Mat(), anchor.tl());
    if (m_samples.ready()) {
        FindRivals(templ);
    }
}

void AnchorCheck::FindRivals(const cv::Mat& templ) {
    // Two placements inside the window differ by up to the window's play on each axis.
    const cv::Point span = m_highest - m_lowest;
    // Negative when the window is smaller than the anchor: there are no two placements to confuse.
    if (span.x < 0 || span.y < 0) {
        return;
    }
    // Shifts run from -span to +span, so a span of 20 needs 41 columns, and column x stands for
    // shift x - 20.
    const int w = 2 * span.x + 1;
    const int h = 2 * span.y + 1;
    // A coarse scan of every shift with a share of the samples: the rivals are only places to
    // look at again, with all samples, in each frame.
    const double work = double(w) * h * m_samples.size();
    // Work over the budget raises the thinning number: 3.0e7 evaluations against 1.2e7 give 2.5,
    // rounded up to 3.
    const TemplateSamples thin =
        m_samples.Thinned(static_cast<int>(std::ceil(work / kRivalScanBudget)));
    cv::Mat_<float> map(h, w);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            map(y, x) = static_cast<float>(thin.AtOffset(templ, cv::Point(x, y) - span));
        }
    }
    std::vector<Candidate> peaks;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float v = map(y, x);
            const cv::Point shift = cv::Point(x, y) - span;
            // Shifts of less than 2 pixels are the true placement itself and would otherwise be
            // its strongest rival.
            if (v < kRivalFloor || Apart(shift, cv::Point(0, 0)) < 2) {
                continue;
            }
            bool peak = true;
            // The break below leaves only the inner loop; testing `peak` here ends the outer one.
            for (int ny = std::max(0, y - 1); peak && ny <= std::min(h - 1, y + 1); ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx) {
                    if (map(ny, nx) > v) {
                        peak = false;
                        break;
                    }
                }
            }
            if (peak) {
                peaks.push_back({shift, 0, v});
            }
        }
    }
    // Strongest first; among equals the nearest, which a small move reaches first.
    std::sort(peaks.begin(), peaks.end(), [](const Candidate& a, const Candidate& b) {
        if (a.match != b.match) {
            return a.match > b.match;
        }
        return Apart(a.offset, {0, 0}) < Apart(b.offset, {0, 0});
    });
    // The list is sorted, so the limit of kMaxRivals drops the weakest shifts.
    for (const Candidate& p : peaks) {
        if (static_cast<int>(m_rivals.size()) >= kMaxRivals) {
            break;
        }
        // A flat top gives neighbouring equal peaks: one of them is enough.
        const bool near = std::any_of(m_rivals.begin(), m_rivals.end(),
                                      [&](cv::Point r) { return Apart(r, p.offset) <= 1; });
        if (!near) {
            m_rivals.push_back(p.offset);
        }
    }
}

// A shortest shift of 16 pixels gives 1 + log2(16 / 4) = 3 levels, and the third level, at a
// quarter of the size, still shows it as 4 pixels. Zero can stand for "none yet" because
// FindRivals keeps no shift shorter than 2.
int AnchorCheck::levelsResolvingRivals() const {
    double shortest = 0;
    for (const cv::Point& v : m_rivals) {
        const double length = std::hypot(v.x, v.y);
        shortest = shortest == 0 ? length : std::min(shortest, length);
    }
    if (shortest == 0) {
        return 0;
    }
    return std::max(2, 1 + static_cast<int>(std::floor(std::log2(shortest / 4.0))));
}

double AnchorCheck::MatchAt(const cv::Mat& frame, cv::Point offset, int tenths) const {
    // The neighbourhood loops ask for offsets past the limits too; kUnmeasured makes those lose
    // against a measured placement.
    if (offset.x < m_lowest.x || offset.y < m_lowest.y || offset.x > m_highest.x ||
        offset.y > m_highest.y) {
        return TemplateSamples::kUnmeasured;
    }
    if (tenths == 0) {
        return m_samples.AtOffset(frame, offset);
    }
    // Template point p shows at centre - offset + R (p - centre).
    const double rad = tenths / 10.0 * CV_PI / 180.0;
    const double c = std::cos(rad);
    const double s = std::sin(rad);
    const double cx = m_centre.x;
    const double cy = m_centre.y;
    // The last column is chosen so that the centre lands on centre - offset whatever the angle is.
    const cv::Matx23d m(c, -s, cx - offset.x - (c * cx - s * cy), s, c,
                        cy - offset.y - (s * cx + c * cy));
    return m_samples.AtAffine(frame, m);
}

void AnchorCheck::Judge(const cv::Mat& frame, const AnchorPlacement& found,
                        MotionOutcome& outcome) const {
    // Set before the first return, so the caller gets defined values even when nothing can be
    // measured.
    outcome.best = found;
    outcome.still = AnchorPlacement();
    outcome.rival = AnchorPlacement();
    outcome.ambiguous = false;
    outcome.applied = false;
    outcome.offset = cv::Point();
    outcome.angle = 0;
    if (!ready()) {
        // Nothing to measure the move by: the frame stays as it came.
        outcome.anchor = m_centre - found.offset;
        return;
    }
    // Angles are kept as whole tenths, so "no turn" can be tested exactly: 1.26 degrees becomes
    // 13.
    Candidate best{found.offset, static_cast<int>(std::lround(found.angle * 10.0))};
    best.match = MatchAt(frame, best.offset, best.tenths);
    if (m_angleRange > 0) {
        // Tenths of a degree around the found angle with the neighbouring pixels.
        const int from = std::max(-10 * m_angleRange, best.tenths - 3);
        // With a range of 5 degrees and a found angle of 4.9, the tenths tried are 46 to 50, not
        // 52.
        const int to = std::min(10 * m_angleRange, best.tenths + 3);
        // A fixed copy, because `best` changes inside the loops and the searched block would
        // wander with it.
        const cv::Point around = best.offset;
        for (int t = from; t <= to; ++t) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const double m = MatchAt(frame, around + cv::Point(dx, dy), t);
                    if (m > best.match) {
                        best = {around + cv::Point(dx, dy), t, m};
                    }
                }
            }
        }
    }
    RefineAround(frame, best);
    const Candidate still{cv::Point(), 0, MatchAt(frame, cv::Point(), 0)};
    // No move wins if it fits better than the refined placement; the rivals are then looked for
    // around it.
    if (still.match > best.match) {
        best = still;
    }
    // The search may have landed one period of a repetitive pattern away.
    Candidate rival = BestRival(frame, best);
    // Rivals are relative to the best placement, so they are measured again after each change. If
    // the rounds end with a rival still ahead, the ambiguity test below holds and nothing is
    // applied.
    for (int round = 0; round < kRivalRounds && rival.match > best.match; ++round) {
        best = rival;
        RefineAround(frame, best);
        rival = BestRival(frame, best);
    }
    outcome.best = Placement(best);
    outcome.still = Placement(still);
    outcome.rival = Placement(rival);
    outcome.anchor = m_centre - best.offset;
    // With a best match of 0.90, a rival at 0.885 makes the anchor ambiguous and one at 0.87 does
    // not.
    outcome.ambiguous =
        rival.match > TemplateSamples::kUnmeasured && rival.match >= best.match - kAmbiguity;
    const bool moves = best.offset != cv::Point() || best.tenths != 0;
    outcome.applied = !outcome.ambiguous && moves && best.match > TemplateSamples::kUnmeasured &&
                      best.match - still.match >= kMinGain;
    if (outcome.applied) {
        outcome.offset = best.offset;
        outcome.angle = outcome.best.angle;
    }
}

// Only a strictly better match replaces `best`, so a tie keeps the earlier placement. The 25
// offsets are taken around the position at entry.
void AnchorCheck::RefineAround(const cv::Mat& frame, Candidate& best) const {
    const cv::Point around = best.offset;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const double m = MatchAt(frame, around + cv::Point(dx, dy), best.tenths);
            if (m > best.match) {
                best = {around + cv::Point(dx, dy), best.tenths, m};
            }
        }
    }
}

AnchorCheck::Candidate AnchorCheck::BestRival(const cv::Mat& frame, const Candidate& best) const {
    // A frame turned by the angle shows the template's rival shifts turned alike.
    const double rad = best.tenths / 10.0 * CV_PI / 180.0;
    const double c = std::cos(rad);
    const double s = std::sin(rad);
    Candidate rival;
    for (const cv::Point& v : m_rivals) {
        // Rounded to whole pixels; the 3 x 3 block tried around it makes up for the rounding.
        const cv::Point turned(static_cast<int>(std::lround(v.x * c - v.y * s)),
                               static_cast<int>(std::lround(v.x * s + v.y * c)));
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const cv::Point at = best.offset + turned + cv::Point(dx, dy);
                // A short rival shift less one pixel can come next to the best placement, which
                // would then compete with its own slope.
                if (Apart(at, best.offset) < 2) {
                    continue;
                }
                const double m = MatchAt(frame, at, best.tenths);
                if (m > rival.match) {
                    rival = {at, best.tenths, m};
                }
            }
        }
    }
    // Keeps the match kUnmeasured when there are no rivals or none lies inside the window.
    return rival;
}
