#include "vision/WorkingImage.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {
struct LumaTables {
    std::array<int, 256> r{}, g{}, b{};
    LumaTables() {
        for (int v = 0; v < 256; ++v) {
            r[v] = static_cast<int>(v * 0.299 * 1024);
            g[v] = static_cast<int>(v * 0.587 * 1024);
            b[v] = static_cast<int>(v * 0.114 * 1024);
        }
    }
};

const LumaTables& Tables() {
    static const LumaTables tables;
    return tables;
}
}  // namespace

void ConvertToLuma(const cv::Mat& colour, cv::Mat& grey) {
    CV_Assert(colour.type() == CV_8UC4);
    grey.create(colour.size(), CV_8UC1);
    const LumaTables& t = Tables();
    for (int y = 0; y < colour.rows; ++y) {
        const uchar* src = colour.ptr<uchar>(y);
        uchar* dst = grey.ptr<uchar>(y);
        for (int x = 0; x < colour.cols; ++x, src += 4) {
            dst[x] = static_cast<uchar>((t.r[src[2]] + t.g[src[1]] + t.b[src[0]]) >> 10);
        }
    }
}

int HueOf(int r, int g, int b) {
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    if (mx == 0 || mx == mn) {
        return 0;
    }
    const int d = mx - mn;
    // h = num / d + offset is never negative, so the integer part of h * 42.5 is an exact
    // integer division: (num + offset * d) * 85 / (2 * d).
    int num;
    if (r == mx) {
        num = g - b + (g < b ? 6 * d : 0);
    } else if (g == mx) {
        num = b - r + 2 * d;
    } else {
        num = r - g + 4 * d;
    }
    return num * 85 / (2 * d);
}

namespace {
// floor(x / m) for 0 <= x < 2^17 and 1 <= m < 2^10 as (x * M) >> 32 with M = floor(2^32 / m) + 1:
// the error x * (M - 2^32 / m) / 2^32 stays below 1 / m, so the quotient is exact.
struct HueDivisors {
    std::array<uint64_t, 256> magic{};
    HueDivisors() {
        for (int d = 1; d < 256; ++d) {
            magic[d] = (uint64_t{1} << 32) / uint64_t(2 * d) + 1;
        }
    }
};
}  // namespace

void ConvertToHue(const cv::Mat& colour, cv::Mat& grey) {
    CV_Assert(colour.type() == CV_8UC4);
    grey.create(colour.size(), CV_8UC1);
    static const HueDivisors divisors;
    for (int y = 0; y < colour.rows; ++y) {
        const uchar* src = colour.ptr<uchar>(y);
        uchar* dst = grey.ptr<uchar>(y);
        for (int x = 0; x < colour.cols; ++x, src += 4) {
            const int b = src[0], g = src[1], r = src[2];
            const int mx = std::max(r, std::max(g, b));
            const int d = mx - std::min(r, std::min(g, b));
            if (d == 0) {
                dst[x] = 0;  // black or grey
                continue;
            }
            int num;
            if (r == mx) {
                num = g - b + (g < b ? 6 * d : 0);
            } else if (g == mx) {
                num = b - r + 2 * d;
            } else {
                num = r - g + 4 * d;
            }
            dst[x] = static_cast<uchar>((uint64_t(num * 85) * divisors.magic[d]) >> 32);
        }
    }
}

const cv::Mat& WorkingImageOf(const cv::Mat& frame, bool lumaForColour, cv::Mat& buffer) {
    if (frame.type() != CV_8UC4) {
        return frame;
    }
    if (lumaForColour) {
        ConvertToLuma(frame, buffer);
    } else {
        ConvertToHue(frame, buffer);
    }
    return buffer;
}

double ImageNorm(const cv::Mat& image) {
    return image.empty() ? 0.0 : cv::norm(image, cv::NORM_L2);
}

void MatchBrightness(const cv::Mat& image, double norm, cv::Mat& out) {
    cv::normalize(image, out, norm, 0, cv::NORM_L2, CV_8UC1);
}
