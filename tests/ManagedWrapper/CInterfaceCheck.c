/* A host in plain C, linked against the shared library. */

#include "ManagedWrapper/StreamClientApi.h"

#include <stdio.h>
#include <stdlib.h>

/* Unlike assert, this also works when NDEBUG is defined. It names the failed condition and ends
   the program with 1. */
#define CHECK(condition) ((condition) ? (void)0 : (fprintf(stderr, "line %d: %s\n", __LINE__, #condition), exit(1)))

/* The interface passes states and error codes as plain int32_t, so the numbers are repeated here
   and must match the library's. */
enum { Disconnected = 4, Ready = 5 };
enum { Success = 100000, InvalidArgument = 104005, WrongState = 104011, ConnectionFailed = 104012 };

/* The callback has no parameter for a context, so the last change is kept in a static array. */
static int32_t lastChange[3];

static void OnStateChanged(int32_t oldState, int32_t newState, int32_t errorCode) {
    lastChange[0] = oldState;
    lastChange[1] = newState;
    lastChange[2] = errorCode;
}

/* Without a client, calls that return a code must give InvalidArgument, and the void ones must
   simply come back. */
static void CheckNullClient(void) {
    CHECK(StreamClient_Setup(NULL, 1, 1) == InvalidArgument);
    CHECK(StreamClient_Connect(NULL, "", 0, "", 0, "") == InvalidArgument);
    CHECK(StreamClient_Play(NULL, 1, 1) == InvalidArgument);
    CHECK(StreamClient_Pause(NULL, 1, 1) == InvalidArgument);
    CHECK(StreamClient_Decline(NULL, 0) == InvalidArgument);
    CHECK(StreamClient_GetCurrentState(NULL) == InvalidArgument);
    CHECK(StreamClient_SetVideoOutputResolution(NULL, 1, 1) == InvalidArgument);
    StreamClient_SetPacketLossStrategy(NULL, 0);
    StreamClient_SetStateChangedEvent(NULL, NULL);
    StreamClient_SetVideoFrameReceivedEvent(NULL, NULL);
    StreamClient_SetAudioFrameReceivedEvent(NULL, NULL);
    StreamClient_Stop(NULL, 0);
    StreamClient_Close(NULL);
    StreamClient_Destroy(NULL);
}

int main(void) {
    CheckNullClient();

    StreamClientHandle* client = StreamClient_Create();
    StreamClient_SetStateChangedEvent(client, OnStateChanged);
    CHECK(StreamClient_Setup(client, 0, 256) == Success);
    /* Each of the three strings is left out in turn. The refusals must not change the state, so
       Decline below still starts from Ready. */
    CHECK(StreamClient_Connect(client, NULL, 1, "", 0, "") == InvalidArgument);
    CHECK(StreamClient_Connect(client, "", 1, NULL, 0, "") == InvalidArgument);
    CHECK(StreamClient_Connect(client, "", 1, "", 0, NULL) == InvalidArgument);
    /* The code is passed on to the callback as it is, even if it is none of those above. */
    CHECK(StreamClient_Decline(client, -7) == Success);
    CHECK(lastChange[0] == Ready && lastChange[1] == Disconnected && lastChange[2] == -7);

    /* With no handler set, the failed connection changes the state but leaves the -7 from before
       in lastChange. */
    StreamClient_SetStateChangedEvent(client, NULL);
    CHECK(StreamClient_Setup(client, 1, 0) == Success);
    CHECK(StreamClient_Connect(client, "no address", 1, "", 0, "") == ConnectionFailed);
    CHECK(StreamClient_GetCurrentState(client) == Disconnected && lastChange[2] == -7);

    CHECK(StreamClient_Setup(client, 1, 0) == Success);
    StreamClient_Close(client);
    /* A handler set after Close must hear nothing: a callback from Decline would replace the -7
       with 0. */
    StreamClient_SetStateChangedEvent(client, OnStateChanged);
    CHECK(StreamClient_Connect(client, "no address", 1, "", 0, "") == WrongState);
    CHECK(StreamClient_Decline(client, 0) == Success && lastChange[2] == -7);
    StreamClient_Destroy(client);
    return 0;
}
