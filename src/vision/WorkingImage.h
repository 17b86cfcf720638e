#pragma once

#include <opencv2/core.hpp>

// Conversions of a camera frame into the one-channel working image the regions are judged on.
// Colour frames hold 4 bytes per pixel in the order blue, green, red, unused.

// Y = (T_R[R] + T_G[G] + T_B[B]) / 1024 with T_c[v] = int(v * c * 1024).
void ConvertToLuma(const cv::Mat& colour, cv::Mat& grey);

// Hue scaled to 0 ... 254: integer part of h * 42.5, h in [0, 6); 0 for black or grey pixels.
void ConvertToHue(const cv::Mat& colour, cv::Mat& grey);
int HueOf(int r, int g, int b);

// How a frame becomes the working image: grey frames are used as they are (shared, no copy);
// colour frames are converted into `buffer` by luma or hue.
const cv::Mat& WorkingImageOf(const cv::Mat& frame, bool lumaForColour, cv::Mat& buffer);

// L2 norm of an image, as the template norm.
double ImageNorm(const cv::Mat& image);

// Scales `image` so that its L2 norm becomes `norm` (8-bit result, rounded and saturated).
void MatchBrightness(const cv::Mat& image, double norm, cv::Mat& out);
