#pragma once

// The Fotric stream library (StreamSDK) as the driver uses it: our own declarations of the calls
// it makes. Without MM_SDK_FOTRIC the stand-in in this folder delivers the frames of the
// stand-in bus device whose serial is the camera's address.
extern "C" {

typedef void* streamsdk_handle;
// flag 0 = a frame of width x height raw 16-bit sensor values (`length` bytes).
typedef void (*streamsdk_frame_callback)(int flag, const unsigned short* frame, int width,
                                         int height, int length, void* user);

int streamsdk_create_stream(const char* address, int port, streamsdk_handle* handle);
int streamsdk_start_stream(streamsdk_handle handle, const char* path, int maxPacketSize,
                           streamsdk_frame_callback callback, void* user);
int streamsdk_stop_h264_decoder(streamsdk_handle handle);
int streamsdk_destroy_h264_decoder(streamsdk_handle handle);
int streamsdk_stop_stream(streamsdk_handle handle);
int streamsdk_destroy_stream(streamsdk_handle handle);
}
