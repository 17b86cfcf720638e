#include "vision/RegionFunctions.h"

#include <algorithm>
#include <cstring>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

int ClampFilterSize(int size) {
    return std::clamp(size, 1, 100);
}

SpotSettings SpotSettingsFor(int function, int paramA, int paramB, int minSpot) {
    SpotSettings s;
    s.filterSize = ClampFilterSize(minSpot);
    switch (function) {
        case kFuncSpot: {
            const int minGray = paramA & 255;
            const int maxGray = (paramA >> 8) & 255;
            s.lower = std::min(minGray, maxGray);
            s.upper = std::max(minGray, maxGray);
            break;
        }
        case kFuncBlackArea:
            s.lower = 0;
            s.upper = paramB & 255;
            break;
        case kFuncWhiteCount:
            s.lower = paramB & 255;
            s.upper = 255;
            s.filterSize = ClampFilterSize(std::max(1, paramA));
            s.close = true;
            break;
        default:
            s.lower = paramB & 255;
            s.upper = 255;
            break;
    }
    return s;
}

void ThresholdInRange(const cv::Mat& image, int lower, int upper, cv::Mat& binary) {
    if (image.type() != CV_8UC1 || image.data == binary.data || lower < 0 || upper > 255) {
        cv::inRange(image, cv::Scalar(lower), cv::Scalar(upper), binary);
        return;
    }
    binary.create(image.size(), CV_8UC1);
    if (lower > upper) {
        binary.setTo(0);
        return;
    }
    const uchar lo = static_cast<uchar>(lower);
    const uchar hi = static_cast<uchar>(upper);
    for (int y = 0; y < image.rows; ++y) {
        const uchar* in = image.ptr<uchar>(y);
        uchar* out = binary.ptr<uchar>(y);
        int x = 0;
#if CV_SIMD
        const int lanes = cv::v_uint8::nlanes;
        const cv::v_uint8 vlo = cv::vx_setall_u8(lo);
        const cv::v_uint8 vhi = cv::vx_setall_u8(hi);
        for (; x <= image.cols - lanes; x += lanes) {
            const cv::v_uint8 v = cv::vx_load(in + x);
            cv::v_store(out + x, (v >= vlo) & (v <= vhi));
        }
#endif
        for (; x < image.cols; ++x) {
            out[x] = in[x] >= lo && in[x] <= hi ? 255 : 0;
        }
    }
}

cv::Mat EllipseKernel(int size) {
    size = ClampFilterSize(size);
    return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size));
}

namespace {
// True when any of the `n` bytes at `p` is not 0.
bool AnyNonZero(const uchar* p, int n) {
    int x = 0;
#if CV_SIMD
    const int lanes = cv::v_uint8::nlanes;
    if (n >= lanes) {
        cv::v_uint8 acc = cv::vx_setzero_u8();
        for (;; x += lanes) {
            x = std::min(x, n - lanes);
            acc |= cv::vx_load(p + x);
            if (x == n - lanes) {
                break;
            }
        }
        return cv::v_check_any(acc != cv::vx_setzero_u8());
    }
#endif
    for (; x < n; ++x) {
        if (p[x]) {
            return true;
        }
    }
    return false;
}

// An element given as one run of ones per row, [x0, x1) relative to the anchor column; rows
// without ones are left out. Elliptic elements always have this form.
struct RowRuns {
    int count = 0;
    int dy[101];
    int x0[101];
    int x1[101];
};

bool RunsOf(const cv::Mat& kernel, RowRuns& runs) {
    if (kernel.type() != CV_8UC1 || kernel.rows > 101 || kernel.cols > 101) {
        return false;
    }
    const int ax = kernel.cols / 2;
    const int ay = kernel.rows / 2;
    runs.count = 0;
    for (int y = 0; y < kernel.rows; ++y) {
        const uchar* k = kernel.ptr<uchar>(y);
        int x = 0;
        while (x < kernel.cols && !k[x]) {
            ++x;
        }
        if (x == kernel.cols) {
            continue;
        }
        const int start = x;
        while (x < kernel.cols && k[x]) {
            ++x;
        }
        for (int rest = x; rest < kernel.cols; ++rest) {
            if (k[rest]) {
                return false;  // two runs in one row
            }
        }
        runs.dy[runs.count] = y - ay;
        runs.x0[runs.count] = start - ax;
        runs.x1[runs.count] = x - ax;
        ++runs.count;
    }
    return runs.count > 0;
}

// Scratch images reused across regions and frames: the input padded by the element's reach.
struct MorphScratch {
    cv::Mat first;
    cv::Mat second;
    // What the frames of `first` and `second` hold now: the middle is rewritten per call, the
    // frame only when the size, reach or border value changes.
    cv::Vec4i firstFrame{-1, -1, -1, -1};
    cv::Vec4i secondFrame{-1, -1, -1, -1};
};

MorphScratch& Scratch() {
    thread_local MorphScratch scratch;
    return scratch;
}

// Sets the outer `rx` columns and `ry` rows of `padded` unless `held` says they are set already;
// the middle is written by the caller.
void SetFrame(cv::Mat& padded, int rx, int ry, uchar value, cv::Vec4i& held) {
    const cv::Vec4i key(padded.cols, padded.rows, rx * 256 + ry, value);
    if (held == key) {
        return;
    }
    held = key;
    padded.rowRange(0, ry).setTo(value);
    padded.rowRange(padded.rows - ry, padded.rows).setTo(value);
    for (int y = ry; y < padded.rows - ry; ++y) {
        uchar* row = padded.ptr<uchar>(y);
        std::fill(row, row + rx, value);
        std::fill(row + padded.cols - rx, row + padded.cols, value);
    }
}

// `padded` becomes size + reach on every side, filled with `border` around `src`.
void Pad(const cv::Mat& src, int rx, int ry, uchar border, cv::Mat& padded, cv::Vec4i& held) {
    const uchar* before = padded.data;
    padded.create(src.rows + 2 * ry, src.cols + 2 * rx, CV_8UC1);
    if (padded.data != before) {
        held = cv::Vec4i(-1, -1, -1, -1);
    }
    SetFrame(padded, rx, ry, border, held);
    src.copyTo(padded(cv::Rect(rx, ry, src.cols, src.rows)));
}

template <bool kErode>
inline uchar Pick(uchar a, uchar b) {
    return kErode ? std::min(a, b) : std::max(a, b);
}

// dst(y, x) = min (erode) or max (dilate) of padded(y + ry + dy, x + rx + dx) over the element.
// Each chunk of a row is combined in a register and stored once; the last chunk overlaps the one
// before rather than falling back to single pixels (min and max do not mind seeing a pixel twice).
template <bool kErode>
void Filter(const cv::Mat& padded, int rx, int ry, const RowRuns& runs, const cv::Rect& area,
            cv::Mat& dst) {
    const int width = area.width;
    const uchar* rows[101];
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int r = 0; r < runs.count; ++r) {
            rows[r] = padded.ptr<uchar>(y + ry + runs.dy[r]) + rx + area.x;
        }
        uchar* out = dst.ptr<uchar>(y) + area.x;
        int x = 0;
#if CV_SIMD
        const int lanes = cv::v_uint8::nlanes;
        if (width >= lanes) {
            for (;; x += lanes) {
                x = std::min(x, width - lanes);
                cv::v_uint8 acc = cv::vx_load(rows[0] + runs.x0[0] + x);
                for (int r = 0; r < runs.count; ++r) {
                    const uchar* in = rows[r] + x;
                    for (int dx = runs.x0[r]; dx < runs.x1[r]; ++dx) {
                        acc = kErode ? cv::v_min(acc, cv::vx_load(in + dx))
                                     : cv::v_max(acc, cv::vx_load(in + dx));
                    }
                }
                cv::v_store(out + x, acc);
                if (x == width - lanes) {
                    break;
                }
            }
            continue;
        }
#endif
        for (; x < width; ++x) {
            uchar acc = rows[0][runs.x0[0] + x];
            for (int r = 0; r < runs.count; ++r) {
                const uchar* in = rows[r] + x;
                for (int dx = runs.x0[r]; dx < runs.x1[r]; ++dx) {
                    acc = Pick<kErode>(acc, in[dx]);
                }
            }
            out[x] = acc;
        }
    }
}

// Bounding box of the non-zero pixels of `image` within `area` (empty when there are none).
cv::Rect NonZeroBox(const cv::Mat& image, const cv::Rect& area) {
    int top = -1, bottom = -1, left = area.x + area.width, right = area.x - 1;
    for (int y = area.y; y < area.y + area.height; ++y) {
        const uchar* row = image.ptr<uchar>(y);
        int x = area.x;
        const int end = area.x + area.width;
        if (!AnyNonZero(row + x, area.width)) {
            continue;
        }
        while (!row[x]) {
            ++x;
        }
        int last = end - 1;
        while (!row[last]) {
            --last;
        }
        top = top < 0 ? y : top;
        bottom = y;
        left = std::min(left, x);
        right = std::max(right, last);
    }
    return top < 0 ? cv::Rect() : cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

// Zeroes `dst` outside `keep`.
void ZeroOutside(cv::Mat& dst, const cv::Rect& keep) {
    for (int y = 0; y < dst.rows; ++y) {
        uchar* row = dst.ptr<uchar>(y);
        if (y < keep.y || y >= keep.y + keep.height) {
            std::memset(row, 0, static_cast<size_t>(dst.cols));
        } else {
            std::memset(row, 0, static_cast<size_t>(keep.x));
            std::memset(row + keep.x + keep.width, 0,
                        static_cast<size_t>(dst.cols - keep.x - keep.width));
        }
    }
}

// Two steps (erode then dilate for an opening, the reverse for a closing) with the constant
// borders OpenCV's morphology uses: outside counts as 255 when eroding, 0 when dilating. False
// when the element or the input does not suit; the caller then uses OpenCV itself.
// Only the boxes that can hold a non-zero result are filtered: the element holds its anchor, so
// an erosion is 0 wherever its input is 0, and a dilation is 0 farther than the element's reach
// from every non-zero input.
bool TwoSteps(const cv::Mat& src, const cv::Mat& kernel, bool open, cv::Mat& dst) {
    RowRuns runs;
    // A view would let OpenCV read the pixels around it; only whole images take this path.
    if (src.type() != CV_8UC1 || src.empty() || src.isSubmatrix() || !RunsOf(kernel, runs) ||
        kernel.at<uchar>(kernel.rows / 2, kernel.cols / 2) == 0) {
        return false;
    }
    const int rx = kernel.cols;
    const int ry = kernel.rows;
    const cv::Rect whole(0, 0, src.cols, src.rows);
    // How far a dilation spreads a pixel: the element's extent around the anchor, mirrored.
    const cv::Rect reach(-(kernel.cols - 1 - kernel.cols / 2), -(kernel.rows - 1 - kernel.rows / 2),
                         kernel.cols, kernel.rows);
    auto grow = [&](const cv::Rect& box) {
        if (box.empty()) {
            return cv::Rect();
        }
        return cv::Rect(box.x + reach.x, box.y + reach.y, box.width + reach.width - 1,
                        box.height + reach.height - 1) &
               whole;
    };
    const cv::Rect input = NonZeroBox(src, whole);
    MorphScratch& s = Scratch();
    Pad(src, rx, ry, open ? 255 : 0, s.first, s.firstFrame);
    // The first step writes straight into the middle of the second padded image.
    const uchar* before = s.second.data;
    s.second.create(s.first.size(), CV_8UC1);
    if (s.second.data != before) {
        s.secondFrame = cv::Vec4i(-1, -1, -1, -1);
    }
    SetFrame(s.second, rx, ry, open ? 0 : 255, s.secondFrame);
    cv::Mat middle = s.second(cv::Rect(rx, ry, src.cols, src.rows));
    const cv::Rect firstArea = open ? input : grow(input);
    ZeroOutside(middle, firstArea);
    if (!firstArea.empty()) {
        if (open) {
            Filter<true>(s.first, rx, ry, runs, firstArea, middle);
        } else {
            Filter<false>(s.first, rx, ry, runs, firstArea, middle);
        }
    }
    dst.create(src.size(), CV_8UC1);
    const cv::Rect secondArea = open ? grow(NonZeroBox(middle, firstArea)) : firstArea;
    ZeroOutside(dst, secondArea);
    if (!secondArea.empty()) {
        if (open) {
            Filter<false>(s.second, rx, ry, runs, secondArea, dst);
        } else {
            Filter<true>(s.second, rx, ry, runs, secondArea, dst);
        }
    }
    return true;
}
}  // namespace

void OpenBinary(const cv::Mat& binary, const cv::Mat& kernel, cv::Mat& opened) {
    if (kernel.rows <= 1 && kernel.cols <= 1) {
        binary.copyTo(opened);
        return;
    }
    if (TwoSteps(binary, kernel, true, opened)) {
        return;
    }
    cv::morphologyEx(binary, opened, cv::MORPH_OPEN, kernel, cv::Point(-1, -1), 1,
                     cv::BORDER_CONSTANT);
}

void CloseBinary(cv::Mat& binary, const cv::Mat& kernel) {
    if (kernel.rows <= 1 && kernel.cols <= 1) {
        return;
    }
    if (TwoSteps(binary, kernel, false, binary)) {
        return;
    }
    cv::morphologyEx(binary, binary, cv::MORPH_CLOSE, kernel, cv::Point(-1, -1), 1,
                     cv::BORDER_CONSTANT);
}

BlobMeasure MeasureBlobs(const cv::Mat& opened, cv::Point origin, BlobBox* boxes, int maxBoxes,
                         std::vector<std::vector<cv::Point>>& contours) {
    BlobMeasure m;
    if (opened.empty() || (opened.type() != CV_8UC1 && cv::countNonZero(opened) == 0)) {
        return m;
    }
    bool any = opened.type() != CV_8UC1;
    for (int y = 0; y < opened.rows && !any; ++y) {
        any = AnyNonZero(opened.ptr<uchar>(y), opened.cols);
    }
    if (!any) {
        return m;
    }
    contours.clear();
    cv::findContours(opened, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    m.contourCount = static_cast<int>(contours.size());
    for (const auto& contour : contours) {
        // Truncated after every addition, as the stored values always were.
        m.area = static_cast<int>(m.area + cv::contourArea(contour));
        if (boxes && m.boxCount < maxBoxes) {
            const cv::Rect r = cv::boundingRect(contour);
            BlobBox& b = boxes[m.boxCount++];
            b.x1 = r.x + origin.x;
            b.y1 = r.y + origin.y;
            b.x2 = b.x1 + r.width;
            b.y2 = b.y1 + r.height;
        }
    }
    return m;
}

BlobMeasure RunSpotFunction(const cv::Mat& image, const cv::Mat& effectiveMask,
                            const SpotSettings& settings, cv::Mat& binary, cv::Mat& opened,
                            cv::Point origin, BlobBox* boxes,
                            std::vector<std::vector<cv::Point>>& contours) {
    ThresholdInRange(image, settings.lower, settings.upper, binary);
    cv::bitwise_and(binary, effectiveMask, binary);
    const cv::Mat kernel = EllipseKernel(settings.filterSize);
    if (settings.close) {
        CloseBinary(binary, kernel);
    }
    OpenBinary(binary, kernel, opened);
    return MeasureBlobs(opened, origin, boxes, kMaxBlobBoxes, contours);
}

bool SpotIsOk(int function, int measured, int paramB, int paramC) {
    if (function == kFuncSpot) {
        return measured >= paramB && measured <= paramC;
    }
    return measured <= paramC;
}

SpotPreview PreviewSpot(const cv::Mat& image, const cv::Mat& effectiveMask, int function,
                        int paramA, int paramB, int minSpot) {
    SpotPreview p;
    p.opened = cv::Mat::zeros(image.size(), CV_8UC1);
    switch (function) {
        case kFuncDefect:
        case kFuncIgnore:
        case kFuncPosition:
        case kFuncSimilarity:
        case kFuncAngleCorrection:
            return p;
        case kFuncNotAssignable:
        case kFuncTemperature:
            p.shown = true;
            return p;
        default:
            break;
    }
    p.shown = true;
    const SpotSettings s = SpotSettingsFor(function, paramA, paramB, minSpot);
    cv::Mat binary;
    std::vector<std::vector<cv::Point>> contours;
    const BlobMeasure m =
        RunSpotFunction(image, effectiveMask, s, binary, p.opened, {0, 0}, nullptr, contours);
    p.value = function == kFuncWhiteCount ? m.contourCount : m.area;
    return p;
}
