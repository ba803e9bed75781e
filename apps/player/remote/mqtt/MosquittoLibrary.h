// libmosquitto, loaded when the player first needs it (with --mqtt) rather than
// linked: linked to the program, it and OpenSSL would cost every player about
// 1.8 MB of resident memory.
#pragma once

#include <mosquitto.h>

// The library's functions the player calls.
#define LUMISTEP_MOSQUITTO_FUNCTIONS(X) \
    X(mosquitto_lib_init) \
    X(mosquitto_connack_string) \
    X(mosquitto_connect_async) \
    X(mosquitto_connect_callback_set) \
    X(mosquitto_destroy) \
    X(mosquitto_disconnect) \
    X(mosquitto_disconnect_callback_set) \
    X(mosquitto_int_option) \
    X(mosquitto_log_callback_set) \
    X(mosquitto_loop_misc) \
    X(mosquitto_loop_read) \
    X(mosquitto_loop_write) \
    X(mosquitto_message_callback_set) \
    X(mosquitto_new) \
    X(mosquitto_publish) \
    X(mosquitto_publish_callback_set) \
    X(mosquitto_socket) \
    X(mosquitto_strerror) \
    X(mosquitto_subscribe) \
    X(mosquitto_unsubscribe) \
    X(mosquitto_tls_set) \
    X(mosquitto_username_pw_set) \
    X(mosquitto_want_write) \
    X(mosquitto_will_set)

struct TMosquittoLibrary
{
#define LUMISTEP_DECLARE(name) decltype(&::name) name = nullptr;
    LUMISTEP_MOSQUITTO_FUNCTIONS(LUMISTEP_DECLARE)
#undef LUMISTEP_DECLARE
};

// The library, loaded and initialised at the first call. Throws ELumistepError
// when it or one of its functions is missing.
const TMosquittoLibrary &MosquittoLibrary();
