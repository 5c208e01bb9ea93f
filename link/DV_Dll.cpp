/*
 * Loads the DrovanLink library from one folder and binds its six functions, handing the table over
 * only when each of them was found.
 */
#include "link/DV_Dll.h"

#include <QDir>
#include <QLibrary>

bool BindDrovanLink(TDV_Dll& dll, const QString& folder)
{
    dll = TDV_Dll();
    // Only the library in the given folder (libDrovanLink.so, DrovanLink.dll), never one found
    // on the search path.
    QLibrary library(QDir(folder).absoluteFilePath(QStringLiteral("DrovanLink")));
    if (!library.load())
        return false;
    TDV_Dll bound;
    bound.DV_ComInitial = reinterpret_cast<TDV_ComInitial>(library.resolve("DV_ComInitial"));
    bound.DV_NetInitial = reinterpret_cast<TDV_NetInitial>(library.resolve("DV_NetInitial"));
    bound.DV_ClrScr = reinterpret_cast<TDV_ClrScr>(library.resolve("DV_ClrScr"));
    bound.DV_SetPixel = reinterpret_cast<TDV_SetPixel>(library.resolve("DV_SetPixel"));
    bound.DV_Reset = reinterpret_cast<TDV_Reset>(library.resolve("DV_Reset"));
    bound.DV_Close = reinterpret_cast<TDV_Close>(library.resolve("DV_Close"));
    if (!bound.Complete()) {
        library.unload();
        return false;
    }
    // The library stays loaded after the local QLibrary goes out of scope, as only unload()
    // releases it, so the pointers handed out keep working.
    dll = bound;
    return true;
}
