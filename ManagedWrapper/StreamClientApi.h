/* The C interface of the stream client. Each function is the operation of that name in
 * StreamClient/StreamClient.h, where the rules for threads, callbacks and frames stand.
 *
 * Flags are 0 or not 0; codes and states have the values of StreamCommon/StreamTypes.h; strings are NUL-terminated
 * UTF-8. A null client or string gives InvalidArgument (104005) where there is a result, and is ignored elsewhere.
 * No exception leaves these functions: one that a call runs into gives IllegalStateError (104004).
 */
#ifndef STREAMCLIENT_API_H
#define STREAMCLIENT_API_H

/* NOLINTBEGIN(modernize-*): this is C. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#pragma GCC visibility push(default)

typedef struct StreamClientHandle StreamClientHandle;

typedef void (*StreamClient_StateChangedCallback)(int32_t oldState, int32_t newState, int32_t errorCode);
typedef void (*StreamClient_VideoFrameReceivedCallback)(const uint8_t* data, int32_t length);
typedef void (*StreamClient_AudioFrameReceivedCallback)(const uint8_t* data, int32_t length, int64_t timestamp,
                                                        int32_t samplesPerSecond, int32_t numOfChannels,
                                                        int32_t bitsPerSample);

/* Null on failure. */
StreamClientHandle* StreamClient_Create(void);
void StreamClient_Destroy(StreamClientHandle* client);
/* All of StreamClient_Destroy but the freeing, for a wrapper whose other threads may be just making a call. The client
 * stays valid for those, and is to be destroyed when they have returned, which then waits for no callback. */
void StreamClient_Close(StreamClientHandle* client);

int32_t StreamClient_Setup(StreamClientHandle* client, int32_t audio, int32_t video);
int32_t StreamClient_Connect(StreamClientHandle* client, const char* ip, int32_t port, const char* params,
                             int32_t enableSaveReceivedVideoToFile, const char* path);
int32_t StreamClient_Play(StreamClientHandle* client, int32_t videoTrack, int32_t audioTrack);
int32_t StreamClient_Pause(StreamClientHandle* client, int32_t videoTrack, int32_t audioTrack);
void StreamClient_Stop(StreamClientHandle* client, int32_t errorCode);
int32_t StreamClient_Decline(StreamClientHandle* client, int32_t errorCode);
int32_t StreamClient_GetCurrentState(StreamClientHandle* client);

int32_t StreamClient_SetVideoOutputResolution(StreamClientHandle* client, int32_t width, int32_t height);
void StreamClient_SetPacketLossStrategy(StreamClientHandle* client, int32_t strategy);
void StreamClient_SetStateChangedEvent(StreamClientHandle* client, StreamClient_StateChangedCallback callback);
void StreamClient_SetVideoFrameReceivedEvent(StreamClientHandle* client,
                                             StreamClient_VideoFrameReceivedCallback callback);
void StreamClient_SetAudioFrameReceivedEvent(StreamClientHandle* client,
                                             StreamClient_AudioFrameReceivedCallback callback);

/* For a frame callback that cannot throw a C++ exception: once it has returned, it counts as having thrown one. */
void StreamClient_ReportCallbackFailure(void);

#pragma GCC visibility pop
#ifdef __cplusplus
}
#endif
/* NOLINTEND(modernize-*) */

#endif
