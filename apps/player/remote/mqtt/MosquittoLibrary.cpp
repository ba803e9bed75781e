// Loading libmosquitto at run time: the file, each function, the library's own
// initialisation, once per process.
#include "player/remote/mqtt/MosquittoLibrary.h"

#include "common/Errors.h"

#include <QLibrary>

// Loads the shared library, resolves each function on the header's list into one table and hands
// out that same table at every call. If a step throws, the static stays uninitialised and the next
// call tries again.
const TMosquittoLibrary &MosquittoLibrary()
{
    static const TMosquittoLibrary library = [] {
        QLibrary file(QStringLiteral("mosquitto"), 1);
        if (!file.load())
            throw ELumistepError(QStringLiteral("cannot load the MQTT library: %1").arg(file.errorString()));
        TMosquittoLibrary loaded;
#define LUMISTEP_RESOLVE(name)                                                                                        \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(file.resolve(#name));                                         \
    if (!loaded.name)                                                                                                  \
        throw ELumistepError(QStringLiteral("the MQTT library lacks " #name));
        LUMISTEP_MOSQUITTO_FUNCTIONS(LUMISTEP_RESOLVE)
#undef LUMISTEP_RESOLVE
        loaded.mosquitto_lib_init();
        // The QLibrary ends here without unloading the file, so the pointers copied out stay
        // valid.
        return loaded;
    }();
    return library;
}
