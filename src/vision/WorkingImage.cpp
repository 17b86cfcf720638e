#include "vision/WorkingImage.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <opencv2/core/hal/intrin.hpp>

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

#if CV_SIMD128
// Four pixels' hue from float lanes. Every quantity is a small exact integer; num * 85 < 2^17
// and 2d <= 510, so a correctly rounded float quotient never reaches the next integer unless
// the exact one does: its floor is the integer division.
inline cv::v_int32x4 HueLanes(const cv::v_float32x4& r, const cv::v_float32x4& g,
                              const cv::v_float32x4& b) {
    const cv::v_float32x4 zero = cv::v_setzero_f32();
    const cv::v_float32x4 mx = cv::v_max(r, cv::v_max(g, b));
    const cv::v_float32x4 d = mx - cv::v_min(r, cv::v_min(g, b));
    const cv::v_float32x4 numR = g - b + cv::v_select(g < b, d * cv::v_setall_f32(6.f), zero);
    const cv::v_float32x4 numG = b - r + d * cv::v_setall_f32(2.f);
    const cv::v_float32x4 numB = r - g + d * cv::v_setall_f32(4.f);
    // R is tested first, then G (d = 0 gives num 0 through the R branch).
    const cv::v_float32x4 num = cv::v_select(r == mx, numR, cv::v_select(g == mx, numG, numB));
    const cv::v_float32x4 den = cv::v_max(d * cv::v_setall_f32(2.f), cv::v_setall_f32(1.f));
    return cv::v_floor(num * cv::v_setall_f32(85.f) / den);
}

inline void Split4(const cv::v_uint16x8& v, cv::v_float32x4& lo, cv::v_float32x4& hi) {
    cv::v_uint32x4 a, b;
    cv::v_expand(v, a, b);
    lo = cv::v_cvt_f32(cv::v_reinterpret_as_s32(a));
    hi = cv::v_cvt_f32(cv::v_reinterpret_as_s32(b));
}
#endif

void ConvertToHue(const cv::Mat& colour, cv::Mat& grey) {
    CV_Assert(colour.type() == CV_8UC4);
    grey.create(colour.size(), CV_8UC1);
    static const HueDivisors divisors;
    for (int y = 0; y < colour.rows; ++y) {
        const uchar* src = colour.ptr<uchar>(y);
        uchar* dst = grey.ptr<uchar>(y);
        int x = 0;
#if CV_SIMD128
        for (; x + 16 <= colour.cols; x += 16, src += 64) {
            cv::v_uint8x16 vb, vg, vr, va;
            cv::v_load_deinterleave(src, vb, vg, vr, va);
            cv::v_uint16x8 b16[2], g16[2], r16[2];
            cv::v_expand(vb, b16[0], b16[1]);
            cv::v_expand(vg, g16[0], g16[1]);
            cv::v_expand(vr, r16[0], r16[1]);
            cv::v_int16x8 h16[2];
            for (int half = 0; half < 2; ++half) {
                cv::v_float32x4 b0, b1, g0, g1, r0, r1;
                Split4(b16[half], b0, b1);
                Split4(g16[half], g0, g1);
                Split4(r16[half], r0, r1);
                h16[half] = cv::v_pack(HueLanes(r0, g0, b0), HueLanes(r1, g1, b1));
            }
            cv::v_store(dst + x, cv::v_pack_u(h16[0], h16[1]));
        }
#endif
        for (; x < colour.cols; ++x, src += 4) {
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
