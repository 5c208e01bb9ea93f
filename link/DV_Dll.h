// The controller library's six functions, bound at start from the program's folder.
#pragma once

#include <QString>
#include <cstdint>

extern "C" {
typedef int32_t (*TDV_ComInitial)(int32_t link, int32_t commPort, int32_t baudRate,
                                  int32_t cardAddress, int32_t timeOut, int32_t retryTimes,
                                  int32_t reserved);
typedef int32_t (*TDV_NetInitial)(int32_t link, const char* accessText, const char* remoteIP,
                                  int32_t netDelay, int32_t netMode, uint16_t udpPort,
                                  int32_t reserved);
typedef int32_t (*TDV_ClrScr)(int32_t link, int32_t reserved);
typedef int32_t (*TDV_SetPixel)(int32_t link, int32_t x, uint16_t y, uint32_t colour);
typedef int32_t (*TDV_Reset)(int32_t link, int32_t mode);
typedef int32_t (*TDV_Close)(int32_t link);
}

struct TDV_Dll {
    TDV_ComInitial DV_ComInitial = nullptr;
    TDV_NetInitial DV_NetInitial = nullptr;
    TDV_ClrScr DV_ClrScr = nullptr;
    TDV_SetPixel DV_SetPixel = nullptr;
    TDV_Reset DV_Reset = nullptr;
    TDV_Close DV_Close = nullptr;

    bool Complete() const
    {
        return DV_ComInitial && DV_NetInitial && DV_ClrScr && DV_SetPixel && DV_Reset && DV_Close;
    }
};

// Binds the six functions from the DrovanLink library in folder; false (and an empty table)
// when the library or one of the functions is missing.
bool BindDrovanLink(TDV_Dll& dll, const QString& folder);
