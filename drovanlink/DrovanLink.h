/* DrovanLink: the controller card library. One link per process, over UDP or a serial port;
   every call returns within a bounded time. 0 means success, any other value an error below. */
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#define DV_API __declspec(dllexport)
#else
#define DV_API __attribute__((visibility("default")))
#endif

#define DV_OK 0
#define DV_ERR_NOT_OPEN 1 /* no link open, or a link number other than the open one */
#define DV_ERR_ARGUMENT 2 /* an argument the library cannot use */
#define DV_ERR_PORT 3     /* the socket or serial device could not be opened or set up */
#define DV_ERR_NO_REPLY 4 /* the card did not answer in time */
#define DV_ERR_REFUSED 5  /* the card answered and refused */
#define DV_ERR_IO 6       /* sending failed */

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the link over serial port commPort (device /dev/ttyS<commPort-1>, or the one named
   COM<commPort> under [Ports] in $XDG_CONFIG_HOME/Vexmoor/DrovanLink.conf) to the card at
   cardAddress. timeOut: reply time-out in ms (0: 500); retryTimes: retries of a request.
   A DrovanLink.conf that is not a regular file, or larger than 64 KiB, gives DV_ERR_PORT. */
DV_API int32_t DV_ComInitial(int32_t link, int32_t commPort, int32_t baudRate, int32_t cardAddress,
                             int32_t timeOut, int32_t retryTimes, int32_t reserved);
/* Opens the link over UDP to remoteIP:udpPort (blanks in remoteIP are ignored), proving the
   access text to the card. netDelay: reply time-out in ms (0: 500); netMode must be 2. */
DV_API int32_t DV_NetInitial(int32_t link, const char* accessText, const char* remoteIP,
                             int32_t netDelay, int32_t netMode, uint16_t udpPort, int32_t reserved);
DV_API int32_t DV_ClrScr(int32_t link, int32_t reserved);
/* colour: Windows colour value, red in the low byte. */
DV_API int32_t DV_SetPixel(int32_t link, int32_t x, uint16_t y, uint32_t colour);
DV_API int32_t DV_Reset(int32_t link, int32_t mode);
/* Closes the link, answered or not. */
DV_API int32_t DV_Close(int32_t link);

#ifdef __cplusplus
}
#endif
