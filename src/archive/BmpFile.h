#pragma once

#include <QByteArray>
#include <QString>

#include <opencv2/core.hpp>

// BMP files of camera-sized images: 8-bit grey (indexed, grey colour table) for one-channel
// images, 32-bit uncompressed for 4-byte frames (blue, green, red, unused). Rows in memory carry
// no padding; the file's rows are padded to 4 bytes as the format requires.

// Encodes a CV_8UC1 or CV_8UC4 image; empty result for any other type.
QByteArray EncodeBmp(const cv::Mat& image);

// Writes the file through a temporary file and a rename, so a crash never leaves half a file.
// Creates the folder when missing. Returns false on any failure (the old file then stays).
bool WriteBmpAtomically(const QString& path, const cv::Mat& image);

// Reads an image file and returns its pixel bytes as a continuous W x H image with `channels`
// bytes per pixel (1 or 4) when the file is readable, measures exactly width x height and its
// depth is 8 x channels bits; otherwise an empty Mat.
cv::Mat ReadImageExactly(const QString& path, int width, int height, int channels);
// The same for the bytes of an image file.
cv::Mat DecodeImageExactly(const QByteArray& bytes, int width, int height, int channels);
